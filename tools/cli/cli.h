#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

namespace orvane::cli {

// Runs one command line of orvane-cli (without the program name) and gives
// the process exit code: 0 on success, 1 when the command failed, 2 for a
// command line that is wrong.
QCoro::Task<int> run(QStringList args);

} // namespace orvane::cli
