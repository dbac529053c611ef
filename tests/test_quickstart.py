"""The example runs to its end on a pipe: its own lines, then the summary, then the path of the
exported script."""
from pathlib import Path

from child import run_child

EXAMPLE = Path(__file__).resolve().parent.parent / "examples" / "quickstart.py"


def test_quickstart_ends_with_the_summary_and_the_export():
    r = run_child(script=EXAMPLE)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.split("\n")
    table = next(i for i, line in enumerate(lines) if line.startswith("| Metric "))
    assert lines[0].startswith("lumox_core ") and lines[table - 1].startswith("+---")
    assert any(line.startswith("win rate ") for line in lines[:table])
    *_, last, end = lines
    assert end == "" and last.startswith("strategy script of the ")
    path = last.rsplit(" ", 1)[1]
    assert Path(path).read_text(encoding="utf-8").startswith("//@version=5\n")
