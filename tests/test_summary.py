"""The terminal summary of a backtest, written by a child process to a pipe, a file and a
pseudo-terminal: both tables, their styles, the equity chart and a failed write."""
import os
import pty
import re
import struct
import subprocess
import sys
import textwrap
import unicodedata

import pytest
from child import child_env, run_child

if sys.platform == "win32":
    pytest.skip("pseudo-terminals and file descriptor 1 as used here are POSIX", allow_module_level=True)
import fcntl
import termios

PRELUDE = """\
import lumox_core as lx

def sym(currency="USD"):
    s = lx.Sym()
    s.currency = currency
    s.min_qty, s.price_scale = 0.001, 1000.0  # no trade of size 0 after a closing order
    return s

def market(closes, capital=1000.0, currency="USD"):
    bars = [lx.OhlcvBar(open=c, close=c) for c in closes]
    return lx.Backtest(lx.Ctx(lx.Ohlcv.from_bars(bars), sym(currency)), capital, process_orders_on_close=True)

def run(closes, sizes, capital=1000.0, currency="USD"):
    \"\"\"Orders of these sizes (None for none) filled at the closes.\"\"\"
    bt = market(closes, capital, currency)
    bt.signal_list([None if s is None else lx.Signal.Size(s) for s in sizes])
    return bt

def round_trips(trips, capital=1000.0, currency="USD"):
    \"\"\"One closed trade per (size, entry close, exit close).\"\"\"
    return run([p for _, a, b in trips for p in (a, b)], [s for size, _, _ in trips for s in (size, -size)],
               capital, currency)
"""

EMPTY = "bt = market([])"
ESC = re.compile(r"\x1b\[[0-9;]*m")
STYLED = re.compile(r"\x1b\[([0-9;]*)m(.*?)\x1b\[0m")


def no_color_env(no_color):
    return child_env(NO_COLOR=no_color)


def child_code(setup):
    return PRELUDE + textwrap.dedent(setup) + "\nassert bt.display() is None\n"


def on_pipe(setup, no_color=None):
    r = run_child(child_code(setup), env=no_color_env(no_color))
    assert r.returncode == 0, r.stderr
    return r.stdout


def on_file(setup, tmp_path):
    path = tmp_path / "summary.txt"
    with open(path, "wb") as f:
        r = run_child(child_code(setup), stdout=f)
    assert r.returncode == 0, r.stderr
    return path.read_text(encoding="utf-8")


def on_terminal(setup, no_color=None, columns=200):
    """The output of a child whose standard output is a pseudo-terminal of this many columns."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, columns, 0, 0))
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.ONLCR  # line ends as written
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    proc = subprocess.Popen([sys.executable, "-c", child_code(setup)], env=no_color_env(no_color),
                            stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    chunks = []
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # EIO once the child has closed its side
            break
        if not data:
            break
        chunks.append(data)
    os.close(master)
    err = proc.stderr.read()
    assert proc.wait(timeout=60) == 0, err
    return b"".join(chunks).decode("utf-8")


def blocks(out):
    """The metrics table, the headline table and the chart, as lists of lines."""
    lines = out.split("\n")
    assert lines[-1] == ""
    head = next(i for i, line in enumerate(lines) if line.startswith("┌"))
    chart = next(i for i, line in enumerate(lines) if i > head and line.startswith("┌"))
    return lines[:head], lines[head:chart], lines[chart:-1]


def metric_cells(table):
    """Label -> the lines of its value cell."""
    rows, current = {}, None
    for line in table:
        if line.startswith("| "):
            label, value = (part.strip() for part in line[1:-1].split("|"))
            if label:
                current = rows.setdefault(label, [])
            current.append(value)
    return rows


def headline_cells(table):
    """The label row and the value row, cell texts with their escape codes."""
    rows = [[cell.strip(" ") for cell in line[1:-1].split("┆")] for line in table if line.startswith("│")]
    assert len(rows) == 2
    return rows


def plain(text):
    return ESC.sub("", text)


def width(text):
    return sum(0 if unicodedata.combining(c) else 2 if unicodedata.east_asian_width(c) in "WF" else 1
               for c in plain(text))


EMPTY_TEXT = """\
+--------------------------+----------+
| Metric                   | Value    |
+=====================================+
| Net Profit               | 0.00 USD |
|                          | 0.00%    |
|--------------------------+----------|
| Gross Profit             | 0.00 USD |
|                          | 0.00%    |
|--------------------------+----------|
| Gross Loss               | 0.00 USD |
|                          | 0.00%    |
|--------------------------+----------|
| Sharpe Ratio             | NaN      |
|--------------------------+----------|
| Sortino Ratio            | NaN      |
|--------------------------+----------|
| Profit Factor            | NaN      |
|--------------------------+----------|
| Open P/L                 | 0.00 USD |
|--------------------------+----------|
| Total Closed Trades      | 0        |
|--------------------------+----------|
| Number Winning Trades    | 0        |
|--------------------------+----------|
| Number Losing Trades     | 0        |
|--------------------------+----------|
| % Profitable             | NaN%     |
|--------------------------+----------|
| Avg Trade                | NaN USD  |
|--------------------------+----------|
| Avg Winning Trade        | NaN USD  |
|--------------------------+----------|
| Avg Losing Trade         | NaN USD  |
|--------------------------+----------|
| Ratio Avg Win / Avg Loss | NaN      |
+--------------------------+----------+
┌────────────────┬─────────────────────┬──────────────┬───────────────┬───────────┐
│ Net Profit     ┆ Total Closed Trades ┆ % Profitable ┆ Profit Factor ┆ Avg Trade │
├╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┤
│ 0.00 USD 0.00% ┆ 0                   ┆ NaN%         ┆ NaN           ┆ NaN USD   │
└────────────────┴─────────────────────┴──────────────┴───────────────┴───────────┘
"""


def test_empty_backtest_on_a_pipe():
    metrics, headline, chart = blocks(on_pipe(EMPTY))
    assert "\n".join(metrics + headline) + "\n" == EMPTY_TEXT
    assert chart[0] == "┌" + "─" * 60 + "┐" and chart[-2] == "└" + "─" * 60 + "┘"
    assert not any("\u2801" <= c <= "\u28ff" for line in chart for c in line)  # no line drawn


def test_written_to_the_descriptor_not_through_sys_stdout():
    out = on_pipe("""\
        import io, sys
        print("before", flush=True)
        sys.stdout = io.StringIO()
        bt = market([])
        """)
    assert out.startswith("before\n+----") and out.count("| Metric ") == 1


def test_file_and_pipe_carry_no_escape_code(tmp_path):
    setup = "bt = round_trips([(1, 100, 110), (1, 100, 95)])"
    assert on_file(setup, tmp_path) == on_pipe(setup, no_color="")
    assert "\x1b" not in on_pipe(setup)


@pytest.mark.parametrize("setup, net_cell, headline_values", [
    (EMPTY, ["0.00 USD", "0.00%"], ["0.00 USD 0.00%", "0", "NaN%", "NaN", "NaN USD"]),
    ("bt = round_trips([(1, 100, 223.456)])", ["123.46 USD", "12.35%"],
     ["123.46 USD 12.35%", "1", "100.00%", "NaN", "123.46 USD"]),
    ("bt = round_trips([(2, 50, 40)], currency=None)", ["-20.00 ?", "-2.00%"],
     ["-20.00 ? -2.00%", "1", "0.00%", "0.000", "-20.00 ?"]),
    ("bt = round_trips([(1, 100, 110), (1, 100, 96)], capital=0.0)", ["6.00 USD", "inf%"],
     ["6.00 USD inf%", "2", "50.00%", "2.500", "3.00 USD"]),
    ("bt = round_trips([(1, 100, 90)], capital=0.0)", ["-10.00 USD", "-inf%"],
     ["-10.00 USD -inf%", "1", "0.00%", "0.000", "-10.00 USD"]),
    ("bt = market([], capital=0.0)", ["0.00 USD", "NaN%"], ["0.00 USD NaN%", "0", "NaN%", "NaN", "NaN USD"]),
])
def test_cell_texts(setup, net_cell, headline_values):
    metrics, headline, _ = blocks(on_pipe(setup))
    assert metric_cells(metrics)["Net Profit"] == net_cell
    labels, values = headline_cells(headline)
    assert labels == ["Net Profit", "Total Closed Trades", "% Profitable", "Profit Factor", "Avg Trade"]
    assert values == headline_values


def test_metrics_of_a_backtest_with_trades():
    # wins 10 and 6, losses 4 and 2 (a short), one trade open at a loss of 3
    setup = ("bt = run([100, 110, 100, 96, 100, 103, 100, 102, 100, 97], "
             "[1, -1, 1, -1, 2, -2, -1, 1, 1, None])")
    cells = metric_cells(blocks(on_pipe(setup))[0])
    scope = {}
    exec(PRELUDE + setup, scope)
    bt = scope["bt"]
    assert cells == {
        "Metric": ["Value"],
        "Net Profit": ["10.00 USD", "1.00%"], "Gross Profit": ["16.00 USD", "1.60%"],
        "Gross Loss": ["6.00 USD", "0.60%"],
        "Sharpe Ratio": [f"{bt.sharpe_ratio(0.0):.3f}"], "Sortino Ratio": [f"{bt.sortino_ratio(0.0):.3f}"],
        "Profit Factor": ["2.667"], "Open P/L": ["-3.00 USD"],
        "Total Closed Trades": ["4"], "Number Winning Trades": ["2"], "Number Losing Trades": ["2"],
        "% Profitable": ["50.00%"], "Avg Trade": ["2.50 USD"], "Avg Winning Trade": ["8.00 USD"],
        "Avg Losing Trade": ["3.00 USD"], "Ratio Avg Win / Avg Loss": ["2.67"],
    }
    assert cells["Sharpe Ratio"] != ["NaN"] and cells["Sortino Ratio"] != ["NaN"]


WHITE, GREEN, RED = "1;38;5;15", "1;38;5;10", "1;38;5;9"


@pytest.mark.parametrize("setup, colours", [
    (EMPTY, [WHITE] * 5),
    ("bt = round_trips([(1, 100, 110), (1, 100, 95)])", [GREEN, WHITE, WHITE, GREEN, WHITE]),  # 50 %: white
    ("bt = round_trips([(1, 100, 101), (1, 100, 101), (1, 100, 101), (1, 100, 90)])", [RED, WHITE, GREEN, RED, WHITE]),
    ("bt = round_trips([(1, 100, 110), (1, 100, 90), (1, 100, 90), (1, 100, 90)])", [RED, WHITE, RED, RED, WHITE]),
    ("bt = round_trips([(1, 100, 105), (1, 100, 95)])", [WHITE, WHITE, WHITE, WHITE, WHITE]),  # factor 1.0
    ("bt = round_trips([(1, 100, 105)])", [GREEN, WHITE, GREEN, WHITE, WHITE]),  # no loss: factor NaN
])
@pytest.mark.parametrize("no_color", [None, ""])
def test_headline_styles_on_a_terminal(setup, colours, no_color):
    metrics, headline, chart = blocks(on_terminal(setup, no_color))
    assert "\x1b" not in "".join(metrics + chart)
    labels, values = headline_cells(headline)
    assert [STYLED.fullmatch(c).group(1) for c in labels] == ["1"] * 5
    assert [STYLED.fullmatch(c).group(1) for c in values] == colours


def test_no_color_keeps_bold_and_drops_the_colours():
    _, headline, _ = blocks(on_terminal("bt = round_trips([(1, 100, 110), (1, 100, 95)])", no_color="1"))
    labels, values = headline_cells(headline)
    assert [STYLED.fullmatch(c).groups() for c in values] == [
        ("1", "5.00 USD 0.50%"), ("1", "2"), ("1", "50.00%"), ("1", "2.000"), ("1", "2.50 USD")]
    assert all(STYLED.fullmatch(c).group(1) == "1" for c in labels)


@pytest.mark.parametrize("columns", [150, 60])
def test_tables_span_the_terminal(columns):
    metrics, headline, _ = blocks(on_terminal("bt = round_trips([(1, 100, 110)], currency='円€')", columns=columns))
    for table in (metrics, headline):
        assert {width(line) for line in table} == {columns}


@pytest.mark.parametrize("currency", ["€", "円", "e\u0301"])
def test_non_ascii_currency_keeps_the_columns_aligned(currency):
    metrics, headline, _ = blocks(on_pipe(f"bt = round_trips([(1, 100, 110)], currency={currency!r})"))
    for table in (metrics, headline):
        assert len({width(line) for line in table}) == 1, table
    assert metric_cells(metrics)["Avg Trade"] == [f"10.00 {currency}"]


def chart_canvas(chart):
    """The 60 x 15 characters inside the chart frame."""
    rows = [line[1:61] for line in chart[1:-2]]
    assert len(rows) == 15 and chart[-2].startswith("└")
    return rows


def test_chart_spans_every_bar_of_500():
    closes = [100.0 + (i % 50) for i in range(500)]
    chart = blocks(on_pipe(f"bt = run({closes!r}, [1] + [-1, 1] * 249 + [None])"))[2]
    canvas = chart_canvas(chart)
    columns_drawn = {c for row in canvas for c, ch in enumerate(row) if "\u2801" <= ch <= "\u28ff"}
    assert columns_drawn == set(range(60))  # a line from the first bar to the last
    assert chart[-1].split() == ["1", "500"]
    net = [float(v) for v in re.findall(r"│ (-?\d+\.\d\d)$", "\n".join(chart), re.M)]
    assert len(net) == 2 and net[0] > net[1]  # the fitted y range, highest first


def test_chart_follows_the_net_equity():
    # net equity 1000 until the trade closes at bar 3 with +50, then 1050
    chart = blocks(on_pipe("bt = run([100, 120, 130, 150, 150, 150], [1, None, None, -1, None, None])"))[2]
    assert chart[1].endswith("│ 1050.00") and chart[-3].endswith("│ 1000.00")
    canvas = chart_canvas(chart)
    assert canvas[-1][0] != " " and canvas[0][-1] != " "  # from bottom left to top right
    assert chart[-1].split() == ["1", "6"]


def test_write_failure_raises():
    code = child_code("""\
        import os
        bt = market([])
        os.close(1)
        try:
            bt.display()
        except RuntimeError as e:
            raise SystemExit("raised: " + str(e))
        """)
    r = run_child(code)
    assert r.stderr.strip() == "raised: failed printing to stdout: Bad file descriptor"


def test_frame():
    import lumox_core as lx
    assert lx.Backtest.display.__text_signature__ == "($self)"


def test_no_color_is_read_once_per_process():
    out = on_terminal("""\
        import os
        bt = round_trips([(1, 100, 110)])
        bt.display()
        os.environ["NO_COLOR"] = "1"
        """)
    first, second = out[:len(out) // 2], out[len(out) // 2:]
    assert first == second and "\x1b[1;38;5;10m" in second
