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
