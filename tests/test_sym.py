"""Sym and SymKind: fields, presets, dict and text forms."""
import math
import re

import pytest

from lumox_core import Sym, SymKind

TEXT_FIELDS = ["id", "ticker_id", "prefix", "currency", "base_currency", "ticker", "country", "metadata"]
NUMBER_FIELDS = ["min_tick", "min_qty", "price_scale", "point_value"]
DICT_KEYS = ["id", "ticker_id", "kind", "min_tick", "min_qty", "prefix", "currency", "base_currency",
             "ticker", "country", "price_scale", "point_value", "metadata"]
KIND_NAMES = ["stock", "future", "option", "forex", "crypto", "unknown"]


def exact(message):
    return "^" + re.escape(message) + "$"


def kind_debug(kind):
    """The debug form of a kind, as the text of a Sym holding it shows it."""
    s = Sym()
    s.kind = kind
    text = repr(s)
    prefix = "Sym(ticker_id=None, id=None, kind="
    assert text.startswith(prefix) and text.endswith(")")
    return text[len(prefix):-1]


class Real:
    def __float__(self):
        return 2.5


class Index:
    def __index__(self):
        return 7


def test_default_sym():
    s = Sym()
    d = s.to_dict()
    assert list(d) == DICT_KEYS
    assert all(d[f] is None and getattr(s, f) is None for f in TEXT_FIELDS)
    assert all(math.isnan(d[f]) and math.isnan(getattr(s, f)) for f in NUMBER_FIELDS)
    assert d["kind"] == "unknown"
    assert str(s.kind) == "unknown"
    assert str(s) == repr(s) == "Sym(ticker_id=None, id=None, kind=Unknown)"


PRESETS = {
    "BTC_USD": ("LUMOX__BITSTAMP:BTCUSD", "BITSTAMP:BTCUSD", "BITSTAMP", "BTC", "BTCUSD", 1.0, 0.000001, 1.0),
    "ETH_USD": ("LUMOX__BITSTAMP:ETHUSD", "BITSTAMP:ETHUSD", "BITSTAMP", "ETH", "ETHUSD", 0.1, 0.0001, 10.0),
    "SOL_USD": ("LUMOX__BINANCE:SOLUSD", "BINANCE:SOLUSD", "BINANCE", "SOL", "SOLUSD", 0.01, 0.001, 100.0),
    "DOGE_USD": ("LUMOX__BINANCE:DOGEUSD", "BINANCE:DOGEUSD", "BINANCE", "DOGE", "DOGEUSD", 0.0001, 0.001, 10000.0),
}


@pytest.mark.parametrize("name", PRESETS)
def test_presets(name):
    id_, ticker_id, prefix, base, ticker, min_tick, min_qty, price_scale = PRESETS[name]
    s = getattr(Sym, name)()
    assert s.to_dict() == {
        "id": id_, "ticker_id": ticker_id, "kind": "crypto", "min_tick": min_tick, "min_qty": min_qty,
        "prefix": prefix, "currency": "USD", "base_currency": base, "ticker": ticker, "country": None,
        "price_scale": price_scale, "point_value": 1.0, "metadata": None,
    }
    assert repr(s) == f'Sym(ticker_id=Some("{ticker_id}"), id=Some("{id_}"), kind=Crypto)'
    assert getattr(Sym, name)() is not s


@pytest.mark.parametrize("field", TEXT_FIELDS)
def test_text_fields(field):
    s = Sym()
    for value in ["x", "", "é \"q\"\n"]:
        setattr(s, field, value)
        assert getattr(s, field) == value
        assert s.to_dict()[field] == value
    setattr(s, field, None)
    assert getattr(s, field) is None


@pytest.mark.parametrize("field", TEXT_FIELDS)
@pytest.mark.parametrize("value, type_name", [(1, "int"), (b"x", "bytes"), (SymKind.Stock(), "SymKind")])
def test_text_field_refuses_non_str(field, value, type_name):
    s = Sym.BTC_USD()
    before = getattr(s, field)
    with pytest.raises(TypeError) as info:
        setattr(s, field, value)
    assert re.match(rf"^argument '{field}': '{type_name}' object cannot be converted to '\w+'$", str(info.value))
    assert type(info.value.__cause__) is TypeError
    assert getattr(s, field) == before


@pytest.mark.parametrize("field", NUMBER_FIELDS)
def test_number_fields(field):
    s = Sym()
    for value, expected in [(3, 3.0), (0.25, 0.25), (Real(), 2.5), (Index(), 7.0), (True, 1.0), (-0.0, -0.0)]:
        setattr(s, field, value)
        got = getattr(s, field)
        assert type(got) is float and got == expected
        assert s.to_dict()[field] == expected
    setattr(s, field, float("nan"))
    assert math.isnan(getattr(s, field))


@pytest.mark.parametrize("field", NUMBER_FIELDS)
@pytest.mark.parametrize("value", ["1.0", None, [1]])
def test_number_field_refuses_non_numbers(field, value):
    s = Sym.ETH_USD()
    before = getattr(s, field)
    with pytest.raises(TypeError) as info:
        setattr(s, field, value)
    assert str(info.value).startswith(f"argument '{field}': ")
    assert str(info.value) == f"argument '{field}': {info.value.__cause__}"
    assert getattr(s, field) == before


def test_number_field_too_large_int_overflows():
    s = Sym()
    with pytest.raises(OverflowError) as info:
        s.min_tick = 10**400
    assert not str(info.value).startswith("argument")
    assert math.isnan(s.min_tick)


def test_kind_field():
    s = Sym()
    kind = SymKind.Other("etf")
    s.kind = kind
    assert str(s.kind) == "etf"
    assert s.kind is not kind and s.kind is not s.kind
    assert s.to_dict()["kind"] == "etf"
    assert repr(s).endswith('kind=Other("etf"))')


@pytest.mark.parametrize("value, type_name", [(None, "NoneType"), ("crypto", "str"), (Sym(), "Sym")])
def test_kind_field_refuses_non_kinds(value, type_name):
    s = Sym.SOL_USD()
    with pytest.raises(TypeError, match=exact(
            f"argument 'kind': '{type_name}' object cannot be converted to 'SymKind'")):
        s.kind = value
    assert str(s.kind) == "crypto"


def test_text_form_shows_ticker_id_id_and_kind():
    s = Sym()
    s.ticker_id = "X:Y"
    s.kind = SymKind.Forex()
    s.currency = "EUR"
    assert repr(s) == 'Sym(ticker_id=Some("X:Y"), id=None, kind=Forex)'
    s.id = ""
    assert repr(s) == 'Sym(ticker_id=Some("X:Y"), id=Some(""), kind=Forex)'


@pytest.mark.parametrize("text, quoted", [
    ('say "hi"', r'"say \"hi\""'),
    ("a\\b", r'"a\\b"'),
    ("\t\n\r\0", r'"\t\n\r\0"'),
    ("\x01\x1b\x7f", r'"\u{1}\u{1b}\u{7f}"'),
    ("\x85\u200b\u2028", r'"\u{85}\u{200b}\u{2028}"'),
    ("é €😀 ' x", "\"é €😀 ' x\""),
])
def test_quoted_texts_are_escaped(text, quoted):
    assert kind_debug(SymKind.Other(text)) == f"Other({quoted})"
    s = Sym()
    s.id = text
    assert repr(s) == f"Sym(ticker_id=None, id=Some({quoted}), kind=Unknown)"


def test_from_dict_copies_a_sym():
    original = Sym.BTC_USD()
    copy = Sym.from_dict(original)
    assert copy is not original
    assert copy.to_dict() == original.to_dict()
    copy.currency = "EUR"
    copy.min_tick = 5
    assert original.currency == "USD" and original.min_tick == 1.0
    assert repr(Sym.from_dict(dict=Sym())) == "Sym(ticker_id=None, id=None, kind=Unknown)"


@pytest.mark.parametrize("value, type_name", [(Sym.BTC_USD().to_dict(), "dict"), (SymKind.Crypto(), "SymKind"),
                                              (None, "NoneType")])
def test_from_dict_needs_a_sym(value, type_name):
    with pytest.raises(TypeError, match=exact(f"'{type_name}' object cannot be converted to 'Sym'")) as info:
        Sym.from_dict(value)
    assert info.value.__cause__ is None


@pytest.mark.parametrize("make, debug", [
    (SymKind.Stock, "Stock"), (SymKind.Future, "Future"), (SymKind.Option, "Option"),
    (SymKind.Forex, "Forex"), (SymKind.Crypto, "Crypto"), (SymKind.Unknown, "Unknown"),
])
def test_kind_variants(make, debug):
    kind = make()
    assert str(kind) == repr(kind) == debug.lower()
    assert kind_debug(kind) == debug
    assert kind_debug(SymKind.from_str(debug.lower())) == debug


@pytest.mark.parametrize("text", ["Crypto", "STOCK", " stock", "stock ", "", "etf", "?"])
def test_kind_from_str_other(text):
    kind = SymKind.from_str(text)
    assert str(kind) == repr(kind) == text
    assert kind_debug(kind) == f'Other("{text}")'


@pytest.mark.parametrize("text", KIND_NAMES + ["etf", ""])
def test_kind_other_keeps_any_text(text):
    kind = SymKind.Other(text)
    assert str(kind) == text
    assert kind_debug(kind) == f'Other("{text}")'


@pytest.mark.parametrize("make", [SymKind.from_str, SymKind.Other])
def test_kind_text_must_be_str(make):
    with pytest.raises(TypeError, match=r"^argument 'kind': 'NoneType' object cannot be converted to '\w+'$"):
        make(None)
