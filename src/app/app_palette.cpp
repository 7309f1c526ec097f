/*
 * Switches the whole program between a dark look and the platform's own. The first call to
 * apply_app_palette runs platform_look, which stores the style name and palette the application
 * had at that moment. Later light switches restore exactly those. Dark always uses Fusion with
 * dark_palette. The style object is replaced only when its name differs from the one in use, while
 * the palette is set on every call.
 */
#include "app/app_palette.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <optional>

namespace penwick::app {
namespace {

struct PlatformLook {
  QString style;
  QPalette palette;
};

const PlatformLook& platform_look() {
  // A function-local static, so it is filled once, on the first call. Because apply_app_palette
  // calls this before setStyle or setPalette, it holds the untouched platform look even when the
  // first call asks for dark.
  static const PlatformLook look{QApplication::style()->name(), QApplication::palette()};
  return look;
}

// The pages' dark palette, as Qt's roles: text #e5e7eb on #1b1d1f, olive highlights.
QPalette dark_palette() {
  const QColor window(0x1b, 0x1d, 0x1f);
  const QColor base(0x14, 0x16, 0x18);
  const QColor text(0xe5, 0xe7, 0xeb);
  const QColor muted(0x80, 0x84, 0x8c);
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, window);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, muted);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, QColor(0x26, 0x29, 0x2c));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, QColor(0xf8, 0x71, 0x71));
  palette.setColor(QPalette::Light, QColor(0x3a, 0x3e, 0x42));
  palette.setColor(QPalette::Midlight, QColor(0x30, 0x33, 0x37));
  palette.setColor(QPalette::Mid, QColor(0x24, 0x27, 0x2a));
  palette.setColor(QPalette::Dark, QColor(0x10, 0x11, 0x12));
  palette.setColor(QPalette::Shadow, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(0x4d, 0x7c, 0x0f));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, QColor(0xa3, 0xe6, 0x35));
  palette.setColor(QPalette::LinkVisited, QColor(0xbe, 0xf2, 0x64));
  // This must come after the all-group setColor calls above, which would otherwise overwrite it.
  // Only these three text roles get a separate disabled colour; every other role looks the same
  // when disabled.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, muted);
  return palette;
}

}  // namespace

void apply_app_palette(bool dark) {
  const PlatformLook& platform = platform_look();
  const QString style = dark ? QStringLiteral("Fusion") : platform.style;
  // The comparison ignores case, since style names may differ only in case. A matching style is
  // kept rather than rebuilt.
  if (QApplication::style()->name().compare(style, Qt::CaseInsensitive) != 0) {
    // QStyleFactory returns null for an unknown style name. The current style then stays, and the
    // palette below is still applied.
    if (QStyle* made = QStyleFactory::create(style)) QApplication::setStyle(made);
  }
  QApplication::setPalette(dark ? dark_palette() : platform.palette);
}

}  // namespace penwick::app
