#include "core/model_table.h"

#include "core/errors.h"

namespace kv {
namespace {

// Every row names at least the buoyant molar mass of A first, and no more
// parameters than it has room for.
constexpr bool RowsWellFormed()
{
    for (const ModelRow& row : model_table::kRows) {
        if (row.paramCount < 1 || row.paramCount > kMaxModelParams) return false;
        if (row.params[0].global != ModelGlobal::MWB || row.name == nullptr || row.caption == nullptr) return false;
        if (row.twoComponent != (row.params[1].global == ModelGlobal::MWB2)) return false;
    }
    return true;
}
static_assert(RowsWellFormed(), "a model row is incomplete");

}  // namespace

FitParamsField FitParamsFieldOf(ModelGlobal g)
{
    using P = FitParamsRecord;
    static constexpr std::array<FitParamsField, kModelGlobalCount> kFields = {
        &P::MWB, &P::MWB2, &P::VirialC, &P::N1mer, &P::N2mer, &P::LnK1, &P::LnK2, &P::LnK3, &P::Alpha};
    return kFields[static_cast<std::size_t>(g)];
}

const ModelRow& ModelRowOf(int model)
{
    if (!IsModel(model)) Raise(err::InvalidCall);
    return model_table::kRows[model];
}

bool ModelFlag(int model, bool ModelRow::*flag) { return IsModel(model) && ModelRowOf(model).*flag; }

const ModelParam* FindModelParam(int model, ModelGlobal g)
{
    if (!IsModel(model)) return nullptr;
    const ModelRow& row = model_table::kRows[model];
    for (std::size_t i = 0; i < row.paramCount; ++i)
        if (row.params[i].global == g) return &row.params[i];
    return nullptr;
}

bool ModelHas(int model, ModelGlobal g) { return FindModelParam(model, g) != nullptr; }

ModelReport ReportSectionOf(int model) { return IsModel(model) ? model_table::kRows[model].report : ModelReport::None; }

}  // namespace kv
