// The general about dialog: the logo at the top right, the project and
// version labels under it, and a page control with the "Sobre" and
// "Colaboradores" tabs on the left. A fixed-size dialog with the system menu,
// centred on the main window.
#pragma once

#include "platform/forms/Forms.h"

#include <QString>

class QLabel;
class QTabWidget;
class TFrameLogo;
class TJvBehaviorLabel;

class TFrmSobre : public TForm
{
    Q_OBJECT

public:
    explicit TFrmSobre(QWidget *parent = nullptr);

    static constexpr QSize kClientSize{776, 478};

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    TJvBehaviorLabel *jvbLabelProject = nullptr;
    QLabel *jvLabelVersao = nullptr;
    TFrameLogo *FrameLogo1 = nullptr;
    QTabWidget *cxPageControl1 = nullptr;
    QWidget *cxTabSheet1 = nullptr;
    QWidget *cxTabSheet2 = nullptr;

    // Writing the project stops the marquee, gives it the text and starts it
    // again; the version goes to its label; the title makes the caption
    // "Sobre - " and the title.
    QString _iProject() const { return FProject; }
    void Set_iProject(const QString &value);
    QString _iVersion() const { return FVersion; }
    void Set_iVersion(const QString &value);
    QString _iTitle() const { return FTitle; }
    void Set_iTitle(const QString &value);

protected:
    void showEvent(QShowEvent *event) override;
    // Top-left corner of the window's frame when it is first shown.
    virtual QPoint StartPosition() const;
    // The corner that centres a window of this client size in the area.
    QPoint CentredIn(const QRect &area) const;

private:
    QString FProject, FVersion, FTitle;
    bool FPlaced = false;
};
