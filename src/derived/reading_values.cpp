// The derived-value rules of readings and locations.
#include "derived/reading_values.h"

#include "gravity/anomalies.h"

namespace derived {

bool is_file_provenance(std::string_view provenance)
{
    return provenance == from_file;
}

ReadingValues reading_values(const ReadingInputs& inputs)
{
    ReadingValues values;
    if (!inputs.field_reading)
        return values;
    const bool located = present(inputs.normal_gravity) && present(inputs.elevation);
    if (inputs.from_file && present(inputs.stored_free_air))
        values.free_air = inputs.stored_free_air;
    else if (located && present(inputs.absolute_gravity))
        values.free_air = gravity::free_air_anomaly(inputs.absolute_gravity, inputs.normal_gravity, inputs.elevation);
    if (inputs.from_file && present(inputs.stored_bouguer))
        values.bouguer = inputs.stored_bouguer;
    else if (present(values.free_air) && present(inputs.elevation) && present(inputs.density))
        values.bouguer = gravity::simple_bouguer_anomaly(values.free_air, inputs.density, inputs.elevation);
    if (present(values.bouguer) && present(inputs.levelling_factor))
        values.levelled_bouguer = values.bouguer + inputs.levelling_factor;
    return values;
}

ReadingValues formula_values(ReadingInputs inputs)
{
    inputs.from_file = false;
    return reading_values(inputs);
}

double complete_bouguer(double averaged, double near_zone, double far_zone, double density)
{
    if (!present(averaged))
        return missing;
    if (present(near_zone) && present(far_zone) && present(density))
        return averaged + density * (near_zone + far_zone);
    return averaged;
}

} // namespace derived
