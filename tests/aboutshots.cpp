// aboutshots FOLDER: draws the about dialog and two pages of the update
// wizard (the new version found, what is new) into FOLDER as about.png,
// update-version.png and update-whatsnew.png, for the README. The wizard
// talks to a loopback server with an update signed by a throwaway key.
#include "UpdateFixture.h"

#include "about/UpdateWizard.h"
#include "about/ufrmSobreSS.h"
#include "platform/forms/Application.h"
#include "shell/UDefs.h"

#include <QPushButton>

#include <cstdio>

static bool Save(QWidget &widget, const QString &path)
{
    QTest::qWait(300);
    const bool saved = widget.grab().save(path);
    if (!saved)
        std::fprintf(stderr, "aboutshots: cannot write %s\n", qPrintable(path));
    return saved;
}

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.Initialize();
    if (argc != 2) {
        std::fprintf(stderr, "usage: aboutshots FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    AppVersion = QStringLiteral("1.0.0.4");

    TFrmSobreSS about;
    about.show();
    bool ok = Save(about, out + QStringLiteral("/about.png"));

    QTemporaryDir temp;
    const TTestKey key;
    Publish(temp.filePath(QStringLiteral("server")), QStringLiteral("1.0.0.5"),
            {{QStringLiteral("VevirUrod"), QByteArray(200000, 'x')},
             {QStringLiteral("leia.txt"), "leia-me", QStringLiteral("Documentação")}},
            &key,
            "Novidades da versão 1.0.0.5:\n\n- miniaturas mais rápidas\n- apresentação com intervalo em minutos\n"
            "- correções na lupa\n");
    TFtpServer server(temp.filePath(QStringLiteral("server")));
    TWebUpdateSettings settings;
    settings.Ftp = {QStringLiteral("127.0.0.1"), server.Port, server.User, server.Password, kUpdateDir, 5, 5, 2048, QString()};
    settings.ControlFile = kControlName;
    settings.PublicKey = key.Public;
    settings.AppFolder = temp.filePath(QStringLiteral("app/"));
    settings.CurrentVersion = AppVersion;
    QDir().mkpath(settings.AppFolder);

    TWebUpdateWizard wizard(settings);
    wizard.show();
    wizard.btnAction->click(); // Iniciar
    for (int i = 0; i < 200 && !wizard.btnAction->isVisible(); ++i)
        QTest::qWait(100);
    ok = wizard.btnAction->isVisible() && Save(wizard, out + QStringLiteral("/update-version.png")) && ok;
    wizard.btnAction->click(); // Obter atualização
    ok = wizard.Page() == TWebUpdateWizard::pgWhatsNew && Save(wizard, out + QStringLiteral("/update-whatsnew.png")) && ok;
    return ok ? 0 : 1;
}
