// The derived-value rules of readings and locations.
#include "derived/reading_values.h"

#include "gravity/anomalies.h"

namespace derived {

bool is_file_provenance(std::string_view provenance)
{
    return provenance == from_file;
}

std::string missing_sql(std::string_view field)
{
    const std::string name(field);
    return "(" + name + " IS NULL OR " + name + " = -99999 OR " + name + " < -1E30)";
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

ReadingInputs read_reading_inputs(const db::Query& row, int first)
{
    const auto number = [&row](int column) { return row.is_null(column) ? missing : row.real(column); };
    ReadingInputs inputs;
    inputs.field_reading = !row.is_null(first) && core::is_field_station_reading(static_cast<int>(row.integer(first)));
    inputs.absolute_gravity = number(first + 1);
    inputs.density = number(first + 2);
    inputs.levelling_factor = number(first + 3);
    inputs.from_file = !row.is_null(first + 4) && row.integer(first + 4) != 0;
    inputs.stored_free_air = number(first + 5);
    inputs.stored_bouguer = number(first + 6);
    return inputs;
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
