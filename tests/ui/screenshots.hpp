#pragma once
// Where the Qt tests leave their pictures: <build>/screenshots/<name>.png.
#include <filesystem>
#include <string>

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace zelto::testing {

inline void save_screenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(ZELTO_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / (name + ".png");
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(file.string()), "PNG")) << file;
}

}  // namespace zelto::testing
