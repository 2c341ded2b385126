#include "viewer/DisplayModes.h"

#include "platform/core/AsciiCase.h"

const std::array<TModeMenuEntry, 9> ModeMenuEntries{{
    {"NormaleNormal1", "Normal e Normal", mdNormal, mdOnNormal, "Normal e Normal"},
    {"Normalenofundo1", "Normal e no fundo", mdNormal, mdOnBottom, "Normal e no fundo"},
    {"Normalenotopo1", "Normal e no topo", mdNormal, mdOnTop, "Normal e no topo"},
    {"Semcontrolesenormal1", "Sem controles e normal", mdNoControls, mdOnNormal, "Sem controles e Normal"},
    {"Semcontrolesenofundo1", "Sem controles e no fundo", mdNoControls, mdOnBottom, "Sem controles e no fundo"},
    {"Semcontrolesenotopo1", "Sem controles e no topo", mdNoControls, mdOnTop, "Sem controles e no topo"},
    {"Sembordaenormal1", "Sem borda e normal", mdNoBorder, mdOnNormal, "Sem bordas e Normal"},
    {"Sembordaenofundo1", "Sem borda e no fundo", mdNoBorder, mdOnBottom, "Sem bordas e no fundo"},
    {"Sembordaenotopo1", "Sem borda e no topo", mdNoBorder, mdOnTop, "Sem bordas e no topo"},
}};

// Through the appearances normal, borderless, without controls, and within
// each through the orders normal, behind, on top.
const std::array<TModeCycleRow, 9> ModeCycle{{
    {mdNormal, mdOnNormal, mdNormal, mdOnBottom, "Normal e no fundo"},
    {mdNormal, mdOnBottom, mdNormal, mdOnTop, "Normal e no Topo"},
    {mdNormal, mdOnTop, mdNoBorder, mdOnNormal, "Sem borda e normal"},
    {mdNoBorder, mdOnNormal, mdNoBorder, mdOnBottom, "Sem borda e no fundo"},
    {mdNoBorder, mdOnBottom, mdNoBorder, mdOnTop, "Sem borda e no topo"},
    {mdNoBorder, mdOnTop, mdNoControls, mdOnNormal, "Sem controles e normal"},
    {mdNoControls, mdOnNormal, mdNoControls, mdOnBottom, "Sem controles e no fundo"},
    {mdNoControls, mdOnBottom, mdNoControls, mdOnTop, "Sem controles e no topo"},
    {mdNoControls, mdOnTop, mdNormal, mdOnNormal, "Normal e normal"},
}};

void TDisplayModes::Initialize()
{
    FModeDisplaySet = ModeSet(mdNormal, mdOnNormal);
    FOnBottom = false;
}

void TDisplayModes::ModeDisplaySet(TModeDisplay aMode, TModeDisplay aFront)
{
    FModeDisplaySet.Clear();

    switch (aMode) {
    case mdNormal:
        ShowControls(QStringLiteral("all"));
        FView.SetBorderStyle(TFormBorderStyle::bsSizeable);
        break;
    case mdNoBorder:
        ShowControls(QStringLiteral("top"));
        FView.SetBorderStyle(TFormBorderStyle::bsNone);
        break;
    case mdNoControls:
        ShowControls(QStringLiteral("None"));
        FView.SetBorderStyle(TFormBorderStyle::bsNone);
        break;
    default:
        break;
    }

    switch (aFront) {
    case mdOnTop:
        FOnBottom = false;
        FView.EnableTimerNoFundo(false);
        FView.EnableTimerNoTopo(true);
        FView.SetFormStyle(TFormStyle::fsStayOnTop);
        break;
    case mdOnBottom:
        FOnBottom = true;
        FView.EnableTimerNoFundo(true);
        FView.EnableTimerNoTopo(false);
        // A window held behind the others is no longer on top of them: coming
        // from an on-top mode, that state goes (the main window is left alone).
        FView.SetFormStyle(TFormStyle::fsNormal);
        FView.PushBehind();
        break;
    case mdOnNormal:
        FOnBottom = false;
        FView.EnableTimerNoFundo(false);
        FView.EnableTimerNoTopo(false);
        FView.SetFormStyle(TFormStyle::fsNormal);
        break;
    default:
        break;
    }

    FModeDisplaySet.Include(aMode);
    FModeDisplaySet.Include(aFront);
    FView.RepaintNow();
}

// Each word is tested by itself.
void TDisplayModes::ShowControls(const QString &word)
{
    const QString upper = AsciiUpperCase(word);
    if (upper == QLatin1String("ALL"))
        FView.ShowStrips(true, false, true);
    if (upper == QLatin1String("TOP"))
        FView.ShowStrips(false, true, true);
    if (upper == QLatin1String("NONE"))
        FView.ShowStrips(false, false, false);
}

void TDisplayModes::ChooseMenuEntry(int i)
{
    const TModeMenuEntry &entry = ModeMenuEntries.at(size_t(i));
    ModeDisplaySet(entry.mode, entry.front);
    FView.ShowBalloon(QString::fromUtf8(entry.header), kModeMenuText, kModeBalloonMs);
}

bool TDisplayModes::CycleMode()
{
    for (const TModeCycleRow &row : ModeCycle) {
        if (FModeDisplaySet.Contains(row.mode) && FModeDisplaySet.Contains(row.front)) {
            ModeDisplaySet(row.nextMode, row.nextFront);
            FView.ShowBalloon(QString::fromUtf8(row.header), kModeCycleText, kModeBalloonMs);
            return true;
        }
    }
    return false;
}

void TDisplayModes::TimerNoFundoTick()
{
    if (FOnBottom)
        FView.PushBehind();
}

void TDisplayModes::TimerNoTopoTick()
{
    FView.PutOnTop();
}
