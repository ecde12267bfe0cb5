#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orvane {

// Lets the user choose a picture from the gallery (or a file on desktops).
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    // The chosen file's path, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
};

using ImagePickerPtr = std::shared_ptr<ImagePicker>;

} // namespace orvane
