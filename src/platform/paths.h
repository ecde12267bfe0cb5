#pragma once

#include <QString>

#include <memory>

namespace orvane {

// Where the application keeps its files. Both directories exist once asked for.
class Paths {
public:
    virtual ~Paths() = default;
    virtual QString documentsDir() const = 0;
    virtual QString tempDir() const = 0;
};

using PathsPtr = std::shared_ptr<Paths>;

} // namespace orvane
