#include "new_account_form.h"

#include "login_screen.h"
#include "screens/attempt.h"
#include "services/account/account_service.h"
#include "services/mesh/node_directory.h"
#include "vault/crypto.h"

namespace orvane {

NewAccountForm::NewAccountForm(LoginScreen &screen, Kind kind) : QObject(&screen), m_screen(screen), m_kind(kind) {}

void NewAccountForm::submit()
{
    if (!m_screen.busy())
        _createOrSecure();
}

QCoro::Task<> NewAccountForm::_createOrSecure()
{
    QPointer self = this;
    LoginScreen &screen = m_screen;
    const bool legacy = m_kind == Kind::SecureLegacy;
    if (const QString refusal =
            AccountService::validateNewAccount(screen.m_nickname, screen.m_password, screen.m_confirm);
        !refusal.isEmpty()) {
        screen._flash(refusal);
        co_return;
    }
    vault::Password password(screen.m_password);
    const Platform platform = screen.m_platform;
    screen.setBusy(true);
    screen.setMessage(legacy ? tr("Securing your existing key…") : tr("Creating your account…"));
    auto creating = attempt(AccountService::createAccount(
        platform.secureStore, screen.m_nickname, std::move(password), NodeDirectory::current(),
        legacy ? AccountService::Origin::Legacy : AccountService::Origin::Fresh, [self, &screen](AccountService::Step) {
            if (self)
                screen.setMessage(tr("Publishing to the mesh…"));
        }));
    Outcome<AccountService::Created> created = co_await creating;
    // The key may be sealed already, but nobody is signed in.
    if (!created) {
        OrvaneIdentity::clearSession();
        if (platform.secureStore)
            platform.secureStore->setAccountKey({});
    }
    if (!self)
        co_return;
    if (!created) {
        screen.setBusy(false);
        screen._failed(created, legacy ? tr("Couldn't secure key: ") : tr("Couldn't create account: "), [self] {
            if (self)
                self->submit();
        });
        co_return;
    }
    // A secured key stays usable either way and says nothing; a new account
    // tells the user it lives on this device only for now.
    if (!created->published && !legacy && screen.m_router)
        screen.m_router->toast(tr("Couldn't reach a node to publish — saved locally"), true);
    // Moved, so no copy of the keys stays in this frame while the hub is open.
    auto hub = screen._goHub(std::move(created->identity));
    const bool stillHere = co_await hub;
    if (stillHere)
        screen.setBusy(false);
}

} // namespace orvane
