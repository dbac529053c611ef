// Moving averages of one source: swma, sma, ema, rma, wma, lwma, hma, vwma.
#pragma once
#include <array>

#include "lib/decl.h"

namespace lumox::lib {

// Weighted average of the last m values, the newest weighing m * m and the oldest m; na while
// any of them is na or missing, and for m <= 0.
double wma(const Series<double>& h, int64_t m);
// Symmetric weighted average of the last four values (weights 1, 2, 2, 1); na while any of
// them is na or missing.
double swma(const Series<double>& h);

struct Swma {
    static constexpr const char* name = "Incr_fn_swma_fb6db9";
    static constexpr std::array params{Param::input("_25607_src")};
    using Record = RuntimeCtx<>;
    Series<double> src;
    double step(Record& rt, double src);
};

struct Sma {
    static constexpr const char* name = "Incr_fn_sma_f78799";
    static constexpr std::array params{Param::input("_25609_src"), Param::length("_25610_length", 14)};
    using Record = RuntimeCtx<>;
    SmaState sma;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

struct Ema {
    static constexpr const char* name = "Incr_fn_ema_feadf2";
    static constexpr std::array params{Param::input("_25612_src"), Param::length("_25613_length", 14)};
    using Record = RuntimeCtx<>;
    EmaState ema;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

struct Rma {
    static constexpr const char* name = "Incr_fn_rma_146870";
    static constexpr std::array params{Param::input("_25615_src"), Param::length("_25616_length", 14)};
    using Record = RuntimeCtx<>;
    EmaState ema;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

struct Wma {
    static constexpr const char* name = "Incr_fn_wma_cbf637";
    static constexpr std::array params{Param::input("_25618_src"), Param::length("_25619_length", 14)};
    using Record = RuntimeCtx<>;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

struct Lwma {
    static constexpr const char* name = "Incr_fn_lwma_eb0cde";
    static constexpr std::array params{Param::input("_25621_src"), Param::length("_25622_length", 14)};
    using Record = RuntimeCtx<>;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

struct Hma {
    static constexpr const char* name = "Incr_fn_hma_e66cb4";
    static constexpr std::array params{Param::input("_25624_src"), Param::length("_25625_length", 14)};
    using Record = RuntimeCtx<>;
    Series<double> raw;  // (2 * wma(L / 2) - wma(L)), one entry per step
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

struct Vwma {
    static constexpr const char* name = "Incr_fn_vwma_1b4ac4";
    static constexpr std::array params{Param::input("_25627_src"), Param::length("_25628_length", 14)};
    using Record = RuntimeCtx<history(Field::volume)>;
    SmaState price_volume_sma;
    SmaState volume_sma;
    Series<double> price_volume;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

}  // namespace lumox::lib
