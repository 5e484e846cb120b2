"""A result drawn as the program's graph: the left ordinate's curves, the
right ordinate's on a second axis, and a bar under the curves for each
precipitate where it is present."""
import numpy as np

_TITLES = {1: "%", 2: "pH", 3: "C (mol/l)", 4: "-log(c)", 5: "S (mol/l)", 6: "-log(S)",
           7: "c.l.C", 8: "E (V)", 9: "G", 10: "v (ml)"}
# The program's first colours on a light background.
_COLOURS = ["tab:blue", "tab:red", "tab:green", "tab:purple", "tab:orange", "tab:brown", "tab:cyan"]


def _axis_title(curves):
    qs = []
    for c in curves:
        t = _TITLES.get(c.quantity, c.name)
        if t not in qs:
            qs.append(t)
    return ", ".join(qs)


def plot(result, ax=None, precipitates=True, equivalence=False, title=True):
    """Draws a result on a matplotlib axis (a new figure when None) and
    returns the axis; the right-hand axis is ax.right when there is one."""
    if ax is None:
        import matplotlib.pyplot as plt
        _, ax = plt.subplots(figsize=(7, 4.5))
    x = result.x
    left = [(k, c) for k, c in enumerate(result.curves) if not c.right]
    right = [(k, c) for k, c in enumerate(result.curves) if c.right]
    colour = iter(_COLOURS * 4)
    lines = []
    def y(k, c):
        # The program's "%" curves hold the fraction; drawn in percent.
        return result.values[:, k] * (100.0 if c.quantity == 1 else 1.0)

    for k, c in left:
        lines += ax.plot(x, y(k, c), color=next(colour), label=c.name)
    ax.set_xlabel(result.x_name or "v (ml)")
    ax.set_ylabel(_axis_title([c for _, c in left]))
    ax.set_xlim(float(np.nanmin(x)), float(np.nanmax(x)))
    ax.grid(True, alpha=0.3)
    ax.right = None
    if right:
        ax2 = ax.twinx()
        for k, c in right:
            lines += ax2.plot(x, y(k, c), color=next(colour), linestyle="--", label=c.name)
        ax2.set_ylabel(_axis_title([c for _, c in right]))
        ax.right = ax2
    if precipitates and result.precipitates.shape[1]:
        names = result.precipitate_names
        trans = ax.get_xaxis_transform()
        height = 0.025
        for s in range(result.precipitates.shape[1]):
            present = result.precipitates[:, s]
            if not present.any():
                continue
            c = next(colour)
            y0 = 0.01 + s * (height + 0.01)
            ax.fill_between(x, y0, y0 + height, where=present, transform=trans, color=c, alpha=0.6,
                            step="mid", label=f"{names[s]} présent")
            lines.append(ax.collections[-1])
    if equivalence:
        for v in result.equivalence_points():
            ax.axvline(v, color="grey", linestyle=":", linewidth=1)
    if len(lines) > 1:
        ax.legend(handles=lines, loc="best", fontsize="small")
    if title:
        ax.set_title(result._title(), fontsize="small")
    return ax
