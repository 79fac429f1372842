"""solar_iv.compare against --compare on the examples and on the module's own listings."""

import json

import pytest

import solar_iv
from conftest import EXAMPLES, GOLDEN, measure

PAIRS = [
    ("the examples' two listings", EXAMPLES / "earlier-Memo.txt", EXAMPLES / "Memo.txt"),
    ("a listing and itself", EXAMPLES / "Memo.txt", EXAMPLES / "Memo.txt"),
    ("two golden listings", GOLDEN / "initial.listing", GOLDEN / "high-rs.listing"),
]


@pytest.mark.parametrize("reason,old,new", PAIRS, ids=[p[0] for p in PAIRS])
def test_the_commands_reports(reason, old, new):
    status, out, _ = measure("--compare", "--format", "json", old, new)
    comparison = solar_iv.compare(str(old), new)
    assert comparison.to_dict() == json.loads(out)
    assert comparison.identical == (status == 0)
    assert bool(comparison) == comparison.identical
    _, text, _ = measure("--compare", old, new)
    assert comparison.text == text.decode()


def test_the_first_difference():
    old = solar_iv.run("0.5", "1E-12", "0.01", "10", "50000").listing_bytes()
    new = solar_iv.run("0.5", "1E-12", "0.01", "10.5", "50000").listing_bytes()
    comparison = solar_iv.compare(old, new)
    assert not comparison.identical
    first = comparison.first_difference
    assert first["old_line"] == first["new_line"] > 1
    assert first["old"] != first["new"]
    assert solar_iv.compare(old, old).first_difference is None


def test_a_value_that_is_nan_is_counted_in_the_report(tmp_path):
    listing = (GOLDEN / "initial.listing").read_bytes().split(b"\r\n")
    one, two = list(listing), list(listing)
    one[600] = one[600].split(b" ")[0] + b"     NAN"
    two[600], two[601] = one[600], two[601].split(b" ")[0] + b"     INF"
    for edited, words in ((one, "1 value is NAN or infinite and has no size"),
                          (two, "2 values are NAN or infinite and have no size")):
        (tmp_path / "new.txt").write_bytes(b"\r\n".join(edited))
        comparison = solar_iv.compare(GOLDEN / "initial.listing", tmp_path / "new.txt")
        assert words in comparison.text
        _, out, _ = measure("--compare", GOLDEN / "initial.listing", tmp_path / "new.txt")
        assert comparison.text == out.decode()


ERRORS = [
    ("a missing file", "missing.txt", OSError, "missing.txt: cannot read: No such file"),
    ("a file that is no listing", str(EXAMPLES / "cells.csv"), ValueError, "is not a point"),
    ("an empty listing", b"", ValueError, "new"),
    ("a number", 42, TypeError, "new must be a path or the bytes"),
]


@pytest.mark.parametrize("reason,new,kind,message", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors(reason, new, kind, message, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(kind, match=message):
        solar_iv.compare(EXAMPLES / "Memo.txt", new)
