#include "app/appform.h"
#include "dialogs/messagedialog.h"
#include "localisation/languageids.h"
#include "localisation/translation.h"
#include "maker/aboutbox.h"
#include "maker/appregistry.h"
#include "maker/feedbackform.h"
#include "maker/newversion.h"
#include "maker/systeminfo.h"
#include "maker/updatecheck.h"

#include <QAction>
#include <QTimer>

// The Help menu's maker commands: the update check that TimerChecker drives, its switch,
// the feedback form and the about box.

QString TAppForm::registryPath() const
{
    return AppRegistry::pathFor(m_userConfigFolder, m_identity.companyName, m_identity.productName);
}

void TAppForm::TimerCheckerTimer()
{
    if (!m_checker) {
        CheckEnvironment environment;
        environment.caption = m_identity.caption;
        environment.versionText = m_identity.versionText;
        environment.registryPath = registryPath();
        environment.client = m_makerOptions;
        environment.machineGuid = [] { return GetMachineGuid(); };
        environment.osDescription = [] { return GetOsDescription(); };
        environment.localeName = [] { return LocaleName2(); };
        // The check waits on this modal box, so a pop-up of the same check comes after it.
        environment.showNotice = [](const QString &notice) {
            ShowMessageBox(ShortenForDisplay(notice), LookupTranslation(QStringLiteral("IMPORTANT")),
                           DialogKind::Warning);
        };
        m_checker = new TChecker(std::move(environment), this);
        m_checker->setObjectName(QStringLiteral("Checker"));
        m_checker->Run();
        return;
    }
    if (!m_checker->finished())
        return;
    TimerChecker->stop();
    UpdateNotifications1->setEnabled(true);
    const CheckResult &result = m_checker->result();
    if (result.showUpdate == 0)
        UpdateNotifications1->setChecked(false);
    if (result.updateAvailable && !m_updatePopup)
        m_updatePopup =
            new TNewVer(m_identity.productName, result.serverVersion, result.downloadAddress, this);
}

void TAppForm::UpdateNotifications1Click()
{
    // The item's tick has flipped already; it takes effect at the next start.
    AppRegistry registry(registryPath());
    registry.writeInteger(QStringLiteral("ShowUpdate"), UpdateNotifications1->isChecked() ? 1 : 0);
}

void TAppForm::SendFeedback1Click()
{
    auto *form = new TFeedbackForm(m_identity, m_makerOptions, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
}

void TAppForm::About1Click()
{
    auto *box = new TAboutBox(m_identity, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}
