#pragma once

#include "AppExport.h"

#include <QByteArray>

namespace lms::ImageUploadOptimizer {

inline constexpr int kLongestSide = 512;
inline constexpr int kJpegQuality = 82;

// The avatar to upload: upright by its orientation metadata, at most 512 pixels on its
// longer side, as a JPEG of quality 82. Bytes that are not an image are answered unchanged.
LMS_APP_EXPORT QByteArray optimizeRawBytes(const QByteArray &bytes);

} // namespace lms::ImageUploadOptimizer
