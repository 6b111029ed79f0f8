#pragma once
// Where the Qt tests leave their pictures: <build>/screenshots/<name>.png; a
// name may hold folders. `quality` is Qt's PNG quality (-1 Qt's default, 100
// no compression: quicker, for tests that shoot many pictures).
#include <filesystem>
#include <string>

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace zelto::testing {

inline void save_screenshot(QWidget& widget, const std::string& name, int quality = -1) {
    const std::filesystem::path file = std::filesystem::path(ZELTO_BINARY_DIR) / "screenshots" / (name + ".png");
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(file.string()), "PNG", quality)) << file;
}

}  // namespace zelto::testing
