"""The metric functions of lumox_core: formulas, zero divisors and argument conversion."""
import math
import re

import pytest

import lumox_core as lx

NAN = float("nan")
INF = float("inf")

PARAMETERS = {
    "expectancy": ["pnl"],
    "expectancy_score": ["expectancy", "opportunity_bars"],
    "pnl": ["qty", "entry_price", "current_price"],
    "profit_factor": ["gross_profit", "gross_loss"],
    "long_net_profit_ratio": ["long_net_profit", "short_net_profit"],
    "win_rate": ["profitable_trades", "total_trades"],
    "avg_trade": ["net_profit", "closed_trades"],
    "avg_winning_trade": ["gross_profit", "winning_trades"],
    "avg_losing_trade": ["gross_loss", "losing_trades"],
    "avg_win_loss_ratio": ["avg_winning_trade", "avg_losing_trade"],
    "sharpe_ratio": ["mean_returns", "std_returns", "risk_free_rate"],
    "sortino_ratio": ["mean_returns", "negative_returns_stdev", "risk_free_rate"],
    "omega_ratio": ["positive_returns_sum", "negative_returns_sum", "risk_free_rate"],
    "net_profit_pct": ["net_profit", "initial_capital"],
    "gross_profit_pct": ["gross_profit", "initial_capital"],
    "gross_loss_pct": ["gross_loss", "initial_capital"],
    "long_net_profit_pct": ["long_net_profit", "initial_capital"],
    "short_net_profit_pct": ["short_net_profit", "initial_capital"],
    "accuracy": ["tp_count", "fp_count", "fn_count", "tn_count"],
    "precision": ["tp_count", "fp_count"],
    "recall": ["tp_count", "fn_count"],
    "f1": ["precision", "recall"],
}
COUNT_PARAMETERS = {"profitable_trades", "total_trades", "closed_trades", "winning_trades", "losing_trades"}


def exact(message):
    return "^" + re.escape(message) + "$"


def same(got, want):
    if math.isnan(want):
        return math.isnan(got)
    return got == want and math.copysign(1, got) == math.copysign(1, want)


CASES = [
    # ratios that test their divisor: +0.0 and -0.0 give NaN, a NaN divisor divides
    ("profit_factor", (10.0, 0.0), NAN),
    ("profit_factor", (10.0, -0.0), NAN),
    ("profit_factor", (10.0, NAN), NAN),
    ("profit_factor", (10.0, 4.0), 2.5),
    ("long_net_profit_ratio", (5.0, -10.0), 0.5),
    ("long_net_profit_ratio", (5.0, 10.0), -0.5),
    ("long_net_profit_ratio", (5.0, -0.0), NAN),
    ("win_rate", (3, 0), NAN),
    ("win_rate", (1, 4), 0.25),
    ("win_rate", (2**64 - 1, 2**64 - 1), 1.0),
    ("avg_trade", (100.0, 0), NAN),
    ("avg_trade", (100.0, 4), 25.0),
    ("avg_winning_trade", (30.0, 0), NAN),
    ("avg_winning_trade", (30.0, 4), 7.5),
    ("avg_losing_trade", (12.0, 0), NAN),
    ("avg_losing_trade", (12.0, 3), 4.0),
    ("avg_win_loss_ratio", (6.0, 0.0), NAN),
    ("avg_win_loss_ratio", (6.0, NAN), NAN),
    ("avg_win_loss_ratio", (6.0, 4.0), 1.5),
    ("sharpe_ratio", (0.1, 0.0, 0.0), NAN),
    ("sharpe_ratio", (0.1, 0.2, 0.05), (0.1 - 0.05) / 0.2),
    ("sortino_ratio", (0.1, -0.0, 0.0), NAN),
    ("sortino_ratio", (0.1, 0.4, 0.02), (0.1 - 0.02) / 0.4),
    ("omega_ratio", (3.0, 0.0, 1.0), NAN),
    ("omega_ratio", (3.0, 4.0, 1.0), 0.5),
    ("f1", (0.0, 0.0), NAN),
    ("f1", (0.5, -0.5), NAN),
    ("f1", (0.5, 0.5), 0.5),
    ("f1", (NAN, 0.5), NAN),
    # plain divisions: a zero divisor gives an infinity or NaN
    ("net_profit_pct", (50.0, 1000.0), 0.05),
    ("net_profit_pct", (50.0, 0.0), INF),
    ("net_profit_pct", (-50.0, 0.0), -INF),
    ("gross_profit_pct", (0.0, 0.0), NAN),
    ("gross_loss_pct", (25.0, 100.0), 0.25),
    ("long_net_profit_pct", (10.0, -0.0), -INF),
    ("short_net_profit_pct", (-30.0, 1000.0), -0.03),
    ("accuracy", (1.0, 1.0, 1.0, 1.0), 0.5),
    ("accuracy", (0.0, 0.0, 0.0, 0.0), NAN),
    ("precision", (0.0, 0.0), NAN),
    ("precision", (1.0, -1.0), INF),
    ("recall", (3.0, 1.0), 0.75),
    ("recall", (-2.0, 2.0), -INF),
    # no division
    ("pnl", (2.0, 100.0, 110.0), 20.0),
    ("pnl", (-2.0, 100.0, 110.0), -20.0),
    ("pnl", (1.0, NAN, 110.0), NAN),
    ("expectancy_score", (1.5, 4.0), 6.0),
    ("expectancy_score", (INF, 0.0), NAN),
    # expectancy: the smallest of two or more wins is left out; NaN and 0 are losses
    ("expectancy", ([],), NAN),
    ("expectancy", ([1.0, 2.0],), NAN),
    ("expectancy", ([-1.0, -2.0],), NAN),
    ("expectancy", ([10.0, -3.0],), 1.1666666666666667),
    ("expectancy", ([10.0, 5.0, -3.0],), 1.1666666666666667),
    ("expectancy", ([4.0, 6.0, 2.0, -2.0, -4.0],), 0.3333333333333333),
    ("expectancy", ([5.0, 3.0, 3.0, -1.0],), (4.0 * (2 / 3) + (1 / 3) * -1.0) / 1.0),
    ("expectancy", ([5.0, 0.0],), INF),
    ("expectancy", ([-5.0, 5.0, 0.0, 0.0],), (5.0 * (1 / 4) + (3 / 4) * (-5.0 / 3)) / (5.0 / 3)),
    ("expectancy", ([5.0, NAN],), NAN),
    ("expectancy", ((7.0, -1.0),), (7.0 * 0.5 + 0.5 * -1.0) / 1.0),
]


@pytest.mark.parametrize("name, args, want", CASES)
def test_metric_values(name, args, want):
    got = getattr(lx, name)(*args)
    assert type(got) is float
    assert same(got, want), (got, want)


@pytest.mark.parametrize("name", PARAMETERS)
def test_signature_keywords_and_no_doc(name):
    fn = getattr(lx, name)
    params = PARAMETERS[name]
    assert fn.__text_signature__ == "(" + ", ".join(params) + ")"
    assert fn.__doc__ is None
    args = [[1.0, -1.0] if p == "pnl" else (1 if p in COUNT_PARAMETERS else 1.0) for p in params]
    assert same(fn(**dict(zip(params, args))), fn(*args))


class Index:
    def __index__(self):
        return 4


class Real:
    def __float__(self):
        return 2.0


def test_conversions_accept_ints_indexes_and_float_likes():
    assert lx.win_rate(True, Index()) == 0.25
    assert lx.pnl(2, Real(), 3) == 2.0
    assert lx.expectancy(range(-1, 3)) == lx.expectancy([-1.0, 0.0, 1.0, 2.0])


@pytest.mark.parametrize("call, error, message", [
    (lambda: lx.win_rate(1.0, 4), TypeError,
     "argument 'profitable_trades': 'float' object cannot be interpreted as an integer"),
    (lambda: lx.avg_trade(1.0, 4.0), TypeError,
     "argument 'closed_trades': 'float' object cannot be interpreted as an integer"),
    (lambda: lx.win_rate(-1, 4), OverflowError, "can't convert negative int to unsigned"),
    (lambda: lx.avg_losing_trade(1.0, 2**64), OverflowError, "int too big to convert"),
    (lambda: lx.pnl(1.0, "2", 3.0), TypeError, "argument 'entry_price': must be real number, not str"),
    (lambda: lx.f1(None, 1.0), TypeError, "argument 'precision': must be real number, not NoneType"),
    (lambda: lx.expectancy("123"), TypeError, "argument 'pnl': a str cannot be taken as a sequence of values"),
    (lambda: lx.expectancy(5), TypeError, "argument 'pnl': 'int' object cannot be converted to 'Sequence'"),
    (lambda: lx.expectancy([1.0, "x"]), TypeError, "argument 'pnl': must be real number, not str"),
    (lambda: lx.pnl(1.0, 2.0), TypeError, "pnl() missing 1 required positional argument: 'current_price'"),
    (lambda: lx.accuracy(1.0), TypeError,
     "accuracy() missing 3 required positional arguments: 'fp_count', 'fn_count', and 'tn_count'"),
    (lambda: lx.recall(1.0, 2.0, 3.0), TypeError, "recall() takes 2 positional arguments but 3 were given"),
    (lambda: lx.precision(1.0, tp_count=2.0), TypeError, "precision() got multiple values for argument 'tp_count'"),
    (lambda: lx.expectancy(pnl=[], rate=1), TypeError, "expectancy() got an unexpected keyword argument 'rate'"),
])
def test_argument_errors(call, error, message):
    with pytest.raises(error, match=exact(message)) as info:
        call()
    assert type(info.value) is error


# ---- the metric getters and ratio methods of Backtest

def closes_market(closes, capital=1000.0):
    """A backtest filling at each bar's close over bars that open and close at the given prices,
    with a lot size, so that an order that closes a trade opens no trade of size 0."""
    bars = [lx.OhlcvBar(open=c, close=c) for c in closes]
    sym = lx.Sym()
    sym.min_qty, sym.price_scale = 0.001, 1000.0
    return lx.Backtest(lx.Ctx(lx.Ohlcv.from_bars(bars), sym), capital, process_orders_on_close=True)


def round_trips(trips, capital=1000.0):
    """One closed trade per (size, entry close, exit close), one after another."""
    bt = closes_market([price for _, entry, exit_ in trips for price in (entry, exit_)], capital)
    bt.signal_list([lx.Signal.Size(s) for size, _, _ in trips for s in (size, -size)])
    assert len(bt.closed_trades) == len(trips) and not bt.open_trades
    return bt


GETTERS = ["net_profit_pct", "gross_profit", "gross_profit_pct", "gross_loss", "gross_loss_pct", "win_rate",
           "profit_factor", "avg_trade", "avg_winning_trade", "avg_losing_trade", "avg_win_loss_ratio"]


@pytest.mark.parametrize("trips, capital, want", [
    # wins 10 and 6, losses 4 and 0 (a zero pnl is a loss)
    ([(1, 100, 110), (1, 100, 96), (2, 100, 103), (1, 100, 100)], 1000.0,
     [0.012, 16.0, 0.016, 4.0, 0.004, 0.5, 4.0, 3.0, 8.0, 2.0, 4.0]),
    # three wins and one loss; a short wins when the price falls
    ([(1, 100, 101), (-1, 100, 98), (2, 50, 51), (1, 100, 97)], 1000.0,
     [0.002, 5.0, 0.005, 3.0, 0.003, 0.75, 5.0 / 3.0, 0.5, 5.0 / 3.0, 3.0, 5.0 / 9.0]),
    # wins only: no loss to divide by
    ([(1, 100, 105)], 1000.0, [0.005, 5.0, 0.005, 0.0, 0.0, 1.0, NAN, 5.0, 5.0, NAN, NAN]),
    # losses only: the average loss is positive and the ratio 0
    ([(1, 100, 90), (1, 100, 94)], 1000.0, [-0.016, 0.0, 0.0, 16.0, 0.016, 0.0, 0.0, -8.0, NAN, 8.0, NAN]),
    # no closed trade: the ratios are NaN, the percentages 0
    ([], 1000.0, [0.0, 0.0, 0.0, 0.0, 0.0, NAN, NAN, NAN, NAN, NAN, NAN]),
    # initial capital 0: the percentages divide without a test
    ([(1, 100, 110), (1, 100, 96)], 0.0, [INF, 10.0, INF, 4.0, INF, 0.5, 2.5, 3.0, 10.0, 4.0, 2.5]),
    ([], 0.0, [NAN, 0.0, NAN, 0.0, NAN, NAN, NAN, NAN, NAN, NAN, NAN]),
])
def test_backtest_metric_getters(trips, capital, want):
    bt = round_trips(trips, capital)
    got = {name: getattr(bt, name) for name in GETTERS}
    assert all(type(v) is float for v in got.values())
    assert all(math.isnan(g) if math.isnan(w) else g == pytest.approx(w, rel=1e-15)
               for g, w in zip(got.values(), want)), got


@pytest.mark.parametrize("closes, capital, returns", [
    ([100.0, 200.0, 90.0], 1000.0, [0.1, -0.1]),  # equity 1000, 1100, 990
    ([100.0], 1000.0, []),
    ([], 1000.0, []),
    ([100.0, 100.0, 100.0], 0.0, [NAN, NAN]),  # no guard against a zero equity
])
def test_returns_list(closes, capital, returns):
    bt = closes_market(closes, capital)
    bt.signal_list([lx.Signal.Size(1.0)] + [None] * (len(closes) - 1))
    got = bt.returns_list
    assert len(got) == len(returns) and all(same(g, w) for g, w in zip(got, returns)), got


def reference_ratios(returns, rfr):
    """Population deviations; the downside one around the mean of the negative returns."""
    mean = sum(returns) / len(returns)
    std = math.sqrt(sum((r - mean) ** 2 for r in returns) / len(returns))
    neg = [r for r in returns if r < 0]
    neg_mean = sum(neg) / len(neg)
    downside = math.sqrt(sum((r - neg_mean) ** 2 for r in neg) / len(neg))
    return (mean - rfr) / std, (mean - rfr) / downside


@pytest.mark.parametrize("rfr", [0.0, 0.01, -0.5])
def test_sharpe_and_sortino_over_the_equity_returns(rfr):
    bt = closes_market([100.0, 130.0, 110.0, 125.0, 80.0, 95.0])
    bt.signal_list([lx.Signal.Size(2.0), None, None, None, None, None])
    sharpe, sortino = reference_ratios(bt.returns_list, rfr)
    assert bt.sharpe_ratio(rfr) == pytest.approx(sharpe, rel=1e-12)
    assert bt.sortino_ratio(rfr=rfr) == pytest.approx(sortino, rel=1e-12)


@pytest.mark.parametrize("closes, sharpe_nan", [
    ([], True),                              # no return
    ([100.0], True),                         # one bar: no return
    ([100.0, 100.0, 100.0], True),           # constant equity: zero variance
    ([100.0, 150.0, 120.0, 130.0], False),   # exactly one negative return: zero downside variance
    ([100.0, 110.0, 120.0], False),          # no negative return
])
def test_ratios_without_a_spread_are_nan(closes, sharpe_nan):
    bt = closes_market(closes)
    bt.signal_list([lx.Signal.Size(1.0)] + [None] * (len(closes) - 1))
    assert math.isnan(bt.sortino_ratio(0.0))
    assert math.isnan(bt.sharpe_ratio(0.0)) == sharpe_nan


def test_ratio_methods_frame():
    bt = closes_market([100.0])
    for method in (lx.Backtest.sharpe_ratio, lx.Backtest.sortino_ratio):
        assert method.__text_signature__ == "($self, rfr)"
    with pytest.raises(TypeError, match=exact("argument 'rfr': must be real number, not str")):
        bt.sharpe_ratio("0")
    with pytest.raises(TypeError, match=exact("Backtest.sortino_ratio() missing 1 required positional argument: 'rfr'")):
        bt.sortino_ratio()
    assert math.isnan(bt.sharpe_ratio(Real()))
