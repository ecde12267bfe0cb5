// orvane-cli: the command-line companion. Same core, same stores, same
// message texts as the app.
#include "cli.h"

#include "services/wait_for.h"
#include "vault/crypto.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    orvane::vault::initialize();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // Every request of a command has its own deadline; the run as a whole
    // may take as long as the user lets it.
    return orvane::waitFor(orvane::cli::run(args), orvane::kWaitForever);
}
