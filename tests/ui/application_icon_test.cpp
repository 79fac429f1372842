/*
 * Checks that the application icon offers only the 32×32 size and that its pixels use more than
 * two and at most sixteen distinct colours, so it is a picture.
 */
#include "ui/application_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

namespace solar {
namespace {

TEST(ApplicationIcon, IsOne32By32PictureOfAtMost16Colours) {
  const QIcon icon = ApplicationIcon();
  ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
  const QImage image = icon.pixmap(32, 32).toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  }
  EXPECT_LE(colours.size(), 16);
  EXPECT_GT(colours.size(), 2) << "a picture, not a blank square";
}

}  // namespace
}  // namespace solar
