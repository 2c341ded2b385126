// The slide view's nine display modes: one of three appearances (the bordered
// window with all its controls; borderless with the title strip and the path;
// the picture alone) combined with one of three window orders (normal; on top
// of the other windows; behind them). TDisplayModes holds the current mode and
// applies a change through TModeDisplayView, the window as the modes see it.
#pragma once

#include "platform/forms/Forms.h"

#include <QString>

#include <array>
#include <initializer_list>

// Three appearances, then three window orders; one type serves for both.
enum TModeDisplay : quint8 { mdNormal, mdNoBorder, mdNoControls, mdOnTop, mdOnBottom, mdOnNormal };

// A set of modes in one byte, bit n for member n: mdNormal 1, mdNoBorder 2,
// mdNoControls 4, mdOnTop 8, mdOnBottom 16, mdOnNormal 32.
class TModeDisplaySet
{
public:
    constexpr TModeDisplaySet() = default;
    constexpr explicit TModeDisplaySet(quint8 bits) : FBits(bits) {}
    constexpr TModeDisplaySet(std::initializer_list<TModeDisplay> members)
    {
        for (const TModeDisplay m : members)
            Include(m);
    }

    constexpr bool Contains(TModeDisplay m) const { return m < 8 && (FBits & (1u << m)); }
    // A value past the byte's eight members is left out.
    constexpr void Include(TModeDisplay m)
    {
        if (m < 8)
            FBits = quint8(FBits | (1u << m));
    }
    constexpr void Clear() { FBits = 0; }
    constexpr quint8 Byte() const { return FBits; }
    constexpr bool operator==(const TModeDisplaySet &) const = default;

private:
    quint8 FBits = 0;
};
static_assert(sizeof(TModeDisplaySet) == 1);

constexpr TModeDisplaySet ModeSet(TModeDisplay a, TModeDisplay b)
{
    return TModeDisplaySet{a, b};
}

// The balloon texts under the header: a mode chosen from the menu, and a mode
// reached by a double click on the picture.
inline const QString kModeMenuText = QStringLiteral("Visualização");
inline const QString kModeCycleText = QStringLiteral("Visualizando");
// How long a mode balloon stays, in ms.
constexpr int kModeBalloonMs = 5000;

// The nine mode entries of the picture's context menu, in menu order (the
// menu puts a separator after every third).
struct TModeMenuEntry
{
    const char *name;    // the menu item
    const char *caption;
    TModeDisplay mode;   // appearance
    TModeDisplay front;  // window order
    const char *header;  // the balloon's header; not always the caption
};
extern const std::array<TModeMenuEntry, 9> ModeMenuEntries;

// The double click's cycle: the first row whose two members are both in the
// current set gives the next mode and the balloon's header.
struct TModeCycleRow
{
    TModeDisplay mode, front;
    TModeDisplay nextMode, nextFront;
    const char *header;
};
extern const std::array<TModeCycleRow, 9> ModeCycle;

// The window as the display modes see it.
class TModeDisplayView
{
public:
    virtual ~TModeDisplayView() = default;

    // The page control at the bottom (pgc1), the title strip (pnltop) and the
    // path field (edtFileName); the client area is laid out around them.
    virtual void ShowStrips(bool controls, bool title, bool fileName) = 0;
    virtual void SetBorderStyle(TFormBorderStyle style) = 0;
    virtual void SetFormStyle(TFormStyle style) = 0;
    virtual void EnableTimerNoFundo(bool enabled) = 0;
    virtual void EnableTimerNoTopo(bool enabled) = 0;
    // Below the other windows, when the window has the foreground; failures
    // are swallowed there.
    virtual void PushBehind() = 0;
    // At the top of the always-on-top layer again, at its place and size,
    // without taking the keyboard focus.
    virtual void PutOnTop() = 0;
    // The whole window painted again at once.
    virtual void RepaintNow() = 0;
    // A balloon pointing at the window; it cancels the one still shown.
    virtual void ShowBalloon(const QString &header, const QString &text, int visibleMs) = 0;
};

class TDisplayModes
{
public:
    // The mode the window is designed in: (mdNormal, mdOnNormal), not behind.
    // Nothing is applied.
    explicit TDisplayModes(TModeDisplayView &view) : FView(view) {}

    TModeDisplaySet ModeDisplay() const { return FModeDisplaySet; }
    // Held behind the other windows (iOnBottom). Written directly, it changes
    // nothing else.
    bool OnBottom() const { return FOnBottom; }
    void SetOnBottom(bool value) { FOnBottom = value; }
    // Back to the designed mode's state, without applying anything.
    void Initialize();

    // Applies an appearance and a window order; afterwards the set holds
    // exactly the two values given.
    void ModeDisplaySet(TModeDisplay aMode, TModeDisplay aFront);
    // "all", "top" or "None" (any case): which strips are shown. Any other
    // word changes nothing.
    void ShowControls(const QString &word);

    // Menu entry i of ModeMenuEntries: its mode, then its balloon.
    void ChooseMenuEntry(int i);
    // A double click on the picture: the next mode of the cycle and its
    // balloon. False, with nothing done, when no row matches the set.
    bool CycleMode();

    // The timers' ticks, every 1000 ms while enabled.
    void TimerNoFundoTick();
    void TimerNoTopoTick();

private:
    TModeDisplayView &FView;
    TModeDisplaySet FModeDisplaySet = ModeSet(mdNormal, mdOnNormal);
    bool FOnBottom = false;
};
