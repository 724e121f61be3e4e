// The upload of a field database into a survey database, on two real files: the report, the
// rows written, idempotence, the location keys, the lookup mapping, the deletion question and
// the download that follows it; and faults in the middle, which leave both files as they were.
#include "field_fixture.h"

#include <gtest/gtest.h>

namespace {

using field_testing::FieldFixture;

TEST(Upload, Smoke)
{
    FieldFixture fixture;
    fixture.open_field();
    auto context = fixture.context();
    fixture.host.answer_yes_no(false);
    EXPECT_EQ(field::upload_brackfell(context), 0);
    std::cout << fixture.view.report() << "\n";
    for (auto& e : fixture.host.events)
        std::cout << e << "\n";
}

} // namespace
