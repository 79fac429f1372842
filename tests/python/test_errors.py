"""Every exception of the module with its message: the batch command's, word for word."""

import pytest

import solar_iv
from conftest import measure

INITIAL = ["0.5", "1E-12", "0.01", "10", "50000"]


def with_text(index, text):
    texts = list(INITIAL)
    texts[index] = text
    return texts


# Each row: the run's arguments, the exception, its English message and the window's Japanese
# one (.message_ja), which the batch command prints (it does for every error of the run).
RUN_ERRORS = [
    ("a parameter text that is not a number", with_text(3, "abc"), {}, solar_iv.ParameterError,
     "'abc' is not a valid floating-point value", "'abc' は浮動小数点数ではありません"),
    ("an empty text", with_text(0, ""), {}, solar_iv.ParameterError,
     "'' is not a valid floating-point value", "'' は浮動小数点数ではありません"),
    ("Rsh = 0 divides by zero", with_text(4, "0"), {}, solar_iv.ModelError,
     "floating-point division by zero", "0 による浮動小数点数除算"),
    ("an area of 1E308 overflows", with_text(0, "1E308"), {}, solar_iv.ModelError, None, None),
    ("n outside its rule", INITIAL, {"n": -1}, ValueError, "the ideality factor n must be above 0",
     "理想係数 n は 0 より大きくなければなりません"),
    ("a sweep with its end below its start", INITIAL, {"sweep": (1, 0, 0.001)}, ValueError,
     "the sweep's end voltage must not be below the start voltage", None),
]


@pytest.mark.parametrize("reason,texts,keywords,kind,english,japanese", RUN_ERRORS,
                         ids=[e[0] for e in RUN_ERRORS])
def test_run_errors_are_english_with_the_commands_messages_beside(reason, texts, keywords, kind,
                                                                   english, japanese, tmp_path):
    with pytest.raises(kind) as caught:
        solar_iv.run(*texts, **keywords)
    options = {"n": ["--n", "-1"], "sweep": ["--sweep", "1:0:0.001"]}
    args = [a for k in keywords for a in options[k]]
    status, _, err = measure(*args, "--", *texts, cwd=tmp_path)
    assert status != 0
    assert caught.value.message_ja in err
    assert not any("\u3000" <= c <= "\u9fff" for c in str(caught.value)), str(caught.value)
    if english is not None:
        assert str(caught.value) == english
    if japanese is not None:
        assert caught.value.message_ja == japanese


def test_the_hierarchy():
    assert issubclass(solar_iv.ParameterError, ValueError)
    assert issubclass(solar_iv.ModelError, ArithmeticError)
    assert issubclass(solar_iv.CurveError, ValueError)
    assert issubclass(solar_iv.FitError, RuntimeError)


BAD_ARGUMENTS = [
    ("a list for S", ([0.5], *INITIAL[1:]), {}, TypeError, "S must be"),
    ("None for Rsh", (*INITIAL[:4], None), {}, TypeError, "Rsh must be"),
    ("a bool for Jo", (INITIAL[0], True, *INITIAL[2:]), {}, TypeError, "Jo must be"),
    ("a text for n", INITIAL, {"n": "1.5"}, TypeError, "n must be"),
    ("a sweep of two numbers", INITIAL, {"sweep": (0, 1)}, TypeError, "sweep"),
    ("an unknown solver", INITIAL, {"solver": "fast"}, ValueError, "'fast' is neither exact nor stepping"),
]


@pytest.mark.parametrize("reason,args,keywords,kind,message", BAD_ARGUMENTS, ids=[e[0] for e in BAD_ARGUMENTS])
def test_bad_arguments_name_themselves(reason, args, keywords, kind, message):
    with pytest.raises(kind, match=message):
        solar_iv.run(*args, **keywords)


def test_an_overflow_report_is_a_warning_beside_the_error(tmp_path):
    # The search meets the exponential's limit before it finds no operating point: the
    # command reports both, the module warns and raises.
    texts = ["0.5", "5E-313", "0.0056", "10000", "1000000"]
    with pytest.warns(RuntimeWarning, match="^exp: OVERFLOW error$"):
        with pytest.raises(solar_iv.ModelError) as caught:
            solar_iv.run(*texts)
    status, _, err = measure(*texts, cwd=tmp_path)
    assert status != 0
    assert "exp: OVERFLOW error" in err and caught.value.message_ja in err


def test_the_version():
    status, out, _ = measure("--version")
    assert status == 0
    assert out.decode().strip() == "solar-iv-measure " + solar_iv.__version__
