"""The objects solar_iv's functions return: plain Python objects of numbers, texts and numpy
arrays, so that they pickle (with a versioned state), copy and compare equal."""

import html
import json

import numpy as np

# The version of every object's pickled state; a state of another is refused, not misread.
STATE_VERSION = 1

# The figures' keys, units and meanings, in the order of the window's result fields.
FIGURES = {
    "Isc": ("A", "short-circuit current, positive for a generating cell"),
    "Voc": ("V", "open-circuit voltage"),
    "Pmax": ("W", "maximum delivered power"),
    "FF": ("", "fill factor, a fraction"),
    "Eta": ("", "efficiency Pmax / (Pin·S), a fraction"),
    "Roc": ("Ω", "differential resistance at open circuit"),
    "Rsc": ("Ω", "differential resistance at short circuit"),
}

FIGURES_DOC = """The seven figures in SI units, currents in the generator's sign:
Isc [A, positive for a generating cell], Voc [V], Pmax [W], FF (a fraction), Eta (a
fraction: Pmax / (Pin·S)), Roc [Ω] and Rsc [Ω]. The window and the batch command show Isc
in mA and Eta in %: Isc[A] = Isc[mA] / 1000, Eta = Eta[%] / 100, from the same doubles."""


class SolarIVWarning(UserWarning):
    """A weak spot of a measured curve or of its fit, as the batch command reports it."""


def si_figures(values):
    """The figures of a record (Isc in mA, Eta in %) in SI units; the same conversion of the
    same doubles for a run, a fit and a study, so that the three agree to the bit."""
    if values is None:
        return None
    figures = dict(values)
    figures["Isc"] = figures["Isc"] / 1000
    figures["Eta"] = figures["Eta"] / 100
    return figures


def _same(a, b):
    if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
        return (isinstance(a, np.ndarray) and isinstance(b, np.ndarray) and a.shape == b.shape
                and a.tobytes() == b.tobytes())
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(_same(a[k], b[k]) for k in a)
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return type(a) is type(b) and len(a) == len(b) and all(map(_same, a, b))
    if isinstance(a, float) and isinstance(b, float) and a != a and b != b:
        return True  # NaN is the same NaN here
    return type(a) is type(b) and a == b


def _read_only(array):
    array = np.asarray(array)
    array.flags.writeable = False
    return array


def _restore(cls, version, state):
    if version != STATE_VERSION:
        raise ValueError(f"a {cls.__name__} pickled by another version of solar_iv "
                         f"(state {version!r}; this one reads {STATE_VERSION})")
    obj = cls.__new__(cls)
    obj._state = state
    return obj


class _Result:
    """Pickles as its state with its version; equal where the states are."""

    __slots__ = ("_state",)

    def __reduce__(self):
        return (_restore, (type(self), STATE_VERSION, self._state))

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return _same(self._state, other._state)

    __hash__ = None


def _table(rows):
    cells = "".join(f"<tr><th style='text-align:left'>{html.escape(str(k))}</th>"
                    f"<td style='text-align:left'>{html.escape(str(v))}</td></tr>" for k, v in rows)
    return f"<table>{cells}</table>"


class Parameter(_Result):
    """A fitted parameter: value, std_error (one standard error, None where the data cannot
    tell it), bound (None, "zero" or "infinity"), fixed (given, not fitted) and text (as the
    window's field takes it). Iterates as that tuple."""

    __slots__ = ()
    _FIELDS = ("value", "std_error", "bound", "fixed", "text")

    def __init__(self, value, std_error=None, bound=None, fixed=False, text=""):
        self._state = (value, std_error, bound, fixed, text)

    value = property(lambda self: self._state[0], doc="The value; inf at an infinite bound.")
    std_error = property(lambda self: self._state[1],
                         doc="One standard error, or None where the data cannot tell it.")
    bound = property(lambda self: self._state[2],
                     doc='None, or the bound it lies at: "zero" (Rs) or "infinity" (Rsh).')
    fixed = property(lambda self: self._state[3], doc="Whether it was given, not fitted.")
    text = property(lambda self: self._state[4], doc="Its text, as the window's field takes it.")

    def __iter__(self):
        return iter(self._state)

    def __repr__(self):
        return "Parameter(" + ", ".join(f"{k}={v!r}" for k, v in zip(self._FIELDS, self._state)) + ")"


class Run(_Result):
    """One run of the measure command (solar_iv.run).

    V, I, P: read-only float64 arrays of the listed points as the points file holds them:
      V [V], I [A] (this program's sign: negative where the cell delivers power) and
      P = -V*I [W].
    figures: """ + FIGURES_DOC + """
    figure_texts (also texts): the seven result texts exactly as the window and the listing
      show them (Isc in mA, Eta in %).
    settings: n, T [K], k [J/K], q [C], Pin [W/cm2], sweep (FROM, TO, STEP) [V],
      si_constants and solver.
    parameters: the five parameter texts as the run read them.
    listing(): the listing's lines as str; listing_bytes(): the bytes Memo.txt holds, code
      page 932 and CR LF.
    """

    __slots__ = ()

    def __init__(self, state):
        state = dict(state)
        for name in ("V", "I", "P"):
            state[name] = _read_only(state[name])
        self._state = state

    V = property(lambda self: self._state["V"], doc="Voltages of the listed points [V].")
    I = property(lambda self: self._state["I"],
                 doc="Currents of the listed points [A], negative where the cell delivers power.")
    P = property(lambda self: self._state["P"], doc="Delivered power -V*I of the listed points [W].")

    @property
    def figures(self):
        return si_figures(self._state["values"])

    figures.__doc__ = FIGURES_DOC

    @property
    def figure_texts(self):
        """The seven result texts exactly as the window shows them (Isc in mA, Eta in %)."""
        return dict(self._state["texts"])

    texts = figure_texts
    settings = property(lambda self: dict(self._state["settings"]),
                        doc="The model's settings the run used.")
    parameters = property(lambda self: self._state["parameters"],
                          doc="The five parameter texts as read.")

    def listing(self):
        """The listing's lines as str, without their line ends."""
        lines = self._state["listing"].decode("cp932").split("\r\n")
        if lines and lines[-1] == "":
            lines.pop()
        return lines

    def listing_bytes(self):
        """The bytes Memo.txt holds after the run: code page 932, CR LF."""
        return self._state["listing"]

    def __repr__(self):
        return f"<solar_iv.Run of {len(self.V)} points>"

    def _repr_html_(self):
        f = self.figures
        rows = [("parameters", " ".join(self.parameters)), ("points", len(self.V))]
        rows += [(f"{k} [{FIGURES[k][0]}]" if FIGURES[k][0] else k, repr(f[k])) for k in FIGURES]
        return _table(rows)


class Comparison(_Result):
    """The comparison of two listings (solar_iv.compare): identical (byte for byte),
    first_difference (None, or a dict of old_line, new_line, after, old and new), text (the
    command's report) and to_dict() (its JSON report). True where identical."""

    __slots__ = ()

    def __init__(self, state):
        self._state = dict(state)

    identical = property(lambda self: self._state["identical"],
                         doc="Whether the files are byte for byte alike.")
    first_difference = property(lambda self: self._state["first_difference"],
                                doc="None, or the first line that differs: old_line, new_line (0 "
                                    "where that file lacks it), after, old and new.")
    text = property(lambda self: self._state["text"],
                    doc="The report for a terminal, as --compare prints it.")

    def to_dict(self):
        """The report as --compare --format json writes it."""
        return json.loads(self._state["report"])

    def __bool__(self):
        return self.identical

    def __repr__(self):
        return f"<solar_iv.Comparison {'identical' if self.identical else 'differ'}>"
