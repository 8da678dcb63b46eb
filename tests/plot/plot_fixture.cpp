#include "tests/plot/plot_fixture.h"

#include <cstdlib>
#include <memory>

#include "app/plot/offscreen_gui.h"

void use_offscreen_gui() { static const auto gui = std::make_unique<Toffscreen_gui>(); }

void set_column(Topddata& data, const std::string& name, const std::vector<double>& values) {
  int col = find_column(data, name);
  if (col < 0) {
    insert_column(data, data.col_count, name, column_numeric, "");
    col = data.col_count - 1;
  }
  data.columns[static_cast<std::size_t>(col)].values = values;
}

Topddata known_result(int rows) {
  Topddata data;
  init_opddata(data);
  const char* names[] = {"press", "epsilon1", "epsilon2", "epsilon", "temp",
                         "Sal",   "sig_t",    "BVF",      "vel"};
  for (const char* name : names) insert_column(data, data.col_count, name, column_numeric, "");
  append_lines(data, rows);
  for (int r = 0; r < rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    data.columns[0].values[i] = r + 1;
    data.columns[1].values[i] = -9 + 0.1 * r;
    data.columns[2].values[i] = -8.5;
    data.columns[3].values[i] = (-9 + 0.1 * r - 8.5) / 2;
    data.columns[4].values[i] = 10 + 0.2 * r;
    data.columns[5].values[i] = 34 + 0.01 * r;
    data.columns[6].values[i] = 25 + 0.05 * r;
    data.columns[7].values[i] = r % 2 == 0 ? 1e-5 : -1e-5;
    data.columns[8].values[i] = 0.7;
  }
  return data;
}

bool color_near(const QImage& image, QPointF p, const QColor& color, int radius, int tolerance) {
  const QRect area(static_cast<int>(p.x()) - radius, static_cast<int>(p.y()) - radius,
                   2 * radius + 1, 2 * radius + 1);
  return count_color(image, area, color, tolerance) > 0;
}

int count_color(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
  int count = 0;
  const QRect clipped = area.intersected(image.rect());
  for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
    for (int x = clipped.left(); x <= clipped.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - color.red()) <= tolerance &&
          std::abs(c.green() - color.green()) <= tolerance &&
          std::abs(c.blue() - color.blue()) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}
