// The colour themes and their settings file, the slogans, and the arithmetic of the card grid
// and the dialog frame.

#include <QColor>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "client/core/card_grid.h"
#include "client/core/client_settings.h"
#include "client/core/dialog_geometry.h"
#include "client/core/slogans.h"
#include "client/core/themes.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;

namespace {

// Lists all 21 colour fields of a ColorSet in one fixed order, so the validity check and the copy
// check below walk the same set; a field left out here goes unchecked by both.
QStringList colour_values(const ColorSet& c) {
  return {c.bg,        c.panel,          c.ink,          c.ink2,        c.muted,   c.line,
          c.accent,    c.accent_hover,   c.accent_soft,  c.accent_glow, c.sidebar, c.sidebar2,
          c.side_text, c.side_muted,     c.danger,       c.stat,        c.topbar,  c.card_member,
          c.card_head, c.card_head_line, c.card_deceased};
}

// Replaces the whole settings file with text. The parent folder is created first because it may
// not exist yet.
void write_settings(const std::string& text) {
  auto file = client_settings_file();
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary, so it is closed and flushed at the end of this statement, before
  // any later read.
  std::ofstream(file, std::ios::trunc) << text;
}

}  // namespace

class LookDataTest : public QObject {
  Q_OBJECT

 private slots:
  void themes_are_complete() {
    std::set<std::string> ids;
    for (const auto& theme : list_themes()) {
      // insert returns false on a duplicate id, which fails the check and names the theme.
      QVERIFY2(ids.insert(theme.id).second, theme.id.c_str());
      QCOMPARE(get_theme(theme.id).id, theme.id);
      for (const QString& colour : colour_values(theme.colors)) {
        // The length of 7 requires the "#RRGGBB" form, which rules out colour names, short "#RGB"
        // forms and forms with alpha, all of which isValidColorName would accept.
        QVERIFY2(QColor::isValidColorName(colour) && colour.size() == 7,
                 qPrintable(QString::fromStdString(theme.id) + " " + colour));
      }
      // Swatch colours only need to be valid; their length is not checked.
      for (const QString& colour : theme.swatch) QVERIFY(QColor::isValidColorName(colour));
      QVERIFY(!theme.name.isEmpty() && !theme.description.isEmpty());
    }
    // The default theme, and what an unknown id falls back to.
    QCOMPARE(list_themes().front().id, std::string("yinxin"));
    // An unknown id yields the default theme rather than failing.
    QCOMPARE(get_theme("no-such-theme").id, std::string("yinxin"));
    // Spot checks against the published table, one per column edge.
    QCOMPARE(get_theme("yinxin").colors.bg, QString("#F5F0EB"));
    QCOMPARE(get_theme("yinxin").colors.danger, QString("#8B0000"));
    QCOMPARE(get_theme("daoxiang").colors.card_head_line, QString("#A87820"));
    QCOMPARE(get_theme("shihong").colors.card_deceased, QString("#EEEAE6"));
    QCOMPARE(get_theme("yuebai").colors.sidebar2, QString("#334155"));
  }

  void apply_copies_every_colour() {
    ColorSet set;
    apply_theme_to(set, "haiyan");
    // Comparing the whole ordered list shows that every field listed in colour_values was copied,
    // not just some of them.
    QCOMPARE(colour_values(set), colour_values(get_theme("haiyan").colors));
  }

  void theme_id_data() {
    // The file column is written to disk as given, so a row can hold broken JSON.
    QTest::addColumn<QString>("file");  // "-" for none
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("stored_after");
    QTest::newRow("no file") << "-"
                             << "yinxin"
                             << "yinxin";
    // A file without the theme_gov_v12 marker has its stored choice replaced by the default.
    QTest::newRow("old choice moved") << R"({"theme_id":"haiyan"})"
                                      << "yinxin"
                                      << "yinxin";
    QTest::newRow("current choice kept") << R"({"theme_id":"haiyan","theme_gov_v12":1})"
                                         << "haiyan"
                                         << "haiyan";
    // With the marker present, an unknown id reads as the default, but the stored text is left as
    // it was.
    QTest::newRow("unknown id") << R"({"theme_id":"pink","theme_gov_v12":1})"
                                << "yinxin"
                                << "pink";
    // Unreadable content reads as the default and, going by the last column, is rewritten with the
    // default id.
    QTest::newRow("unreadable") << "{{{"
                                << "yinxin"
                                << "yinxin";
  }
  void theme_id() {
    QFETCH(QString, file);
    QFETCH(QString, id);
    QFETCH(QString, stored_after);
    // Clears any file left by an earlier row, so a "-" row really starts with no file.
    std::filesystem::remove(client_settings_file());
    if (file != "-") write_settings(file.toStdString());
    QCOMPARE(QString::fromStdString(get_theme_id()), id);
    auto stored = read_client_settings();
    QCOMPARE(QString::fromStdString(stored.value("theme_id", "")), stored_after);
    // Every row, including the one with no file, ends with the marker stored, so reading the theme
    // id writes the settings file.
    QCOMPARE(stored.value("theme_gov_v12", 0), 1);
  }

  void set_theme_keeps_other_keys() {
    // The extra "window" key checks that saving a theme merges into the file instead of replacing
    // it.
    write_settings(R"({"theme_id":"haiyan","theme_gov_v12":1,"window":"max"})");
    set_theme_id("qingci");
    QCOMPARE(get_theme_id(), std::string("qingci"));
    set_theme_id("nonsense");
    auto stored = read_client_settings();
    // Unlike a stored unknown id, which is read back unchanged, an unknown id passed to
    // set_theme_id is stored as the default.
    QCOMPARE(stored.value("theme_id", ""), std::string("yinxin"));
    QCOMPARE(stored.value("window", ""), std::string("max"));
  }

  void slogans_are_distinct() {
    const auto& list = slogans();
    QVERIFY(!list.empty());
    // The set drops duplicates, so equal sizes mean every slogan is distinct.
    QCOMPARE(std::set<std::string>(list.begin(), list.end()).size(), list.size());
    for (const auto& slogan : list) QVERIFY(!slogan.empty());
    QVERIFY(std::find(list.begin(), list.end(), "为人民服务，为村民办实事") != list.end());
  }

  // Every other slogan comes up, the avoided one never.
  void random_slogans_avoid_the_last_one() {
    unsigned seed = std::random_device{}();
    // The seed is logged so that a failing run can be repeated with the same generator.
    qInfo("seed %u", seed);
    std::mt19937 generator(seed);
    const auto& list = slogans();
    std::set<std::string> drawn;
    // Sixty draws per slogan make it very unlikely that any allowed slogan is missed by chance.
    for (size_t i = 0; i < list.size() * 60; ++i) {
      // The first slogan is passed as the one to avoid.
      std::string slogan = random_slogan(generator, list[0]);
      QVERIFY(slogan != list[0]);
      drawn.insert(slogan);
    }
    // Every slogan except the avoided one must have come up at least once.
    QCOMPARE(drawn.size(), list.size() - 1);
  }

  void card_grid_data() {
    QTest::addColumn<int>("grid_width");
    QTest::addColumn<int>("page_width");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("card_width");
    QTest::addColumn<int>("wrap_width");
    // In every row wrap_width is card_width less 40, for example 232 less 40 gives 192.
    QTest::newRow("1000 px") << 1000 << 0 << 7 << 4 << 232 << 192;
    QTest::newRow("460 px, raised to 220") << 460 << 0 << 7 << 2 << 220 << 180;
    QTest::newRow("wide, capped at 320") << 1900 << 0 << 2 << 2 << 320 << 280;
    // Five cards at 1600 px give five columns, which shows that the number of columns is capped by
    // the card count.
    QTest::newRow("columns not above cards") << 1600 << 0 << 5 << 5 << 303 << 263;
    QTest::newRow("narrow, one column") << 200 << 0 << 7 << 1 << 220 << 180;
    // When the grid reports a tiny width, the page width less 40 is used instead: 1040 less 40
    // gives 1000, the same result as the first row.
    QTest::newRow("not laid out: page less 40") << 10 << 1040 << 7 << 4 << 232 << 192;
    QTest::newRow("not laid out, small page") << 1 << 100 << 7 << 1 << 220 << 180;
  }
  void card_grid() {
    QFETCH(int, grid_width);
    QFETCH(int, page_width);
    QFETCH(int, count);
    auto layout = card_grid_layout(grid_width, page_width, count);
    // The layout is optional; a count of zero gives none, as checked below.
    QVERIFY(layout);
    QTEST(layout->columns, "columns");
    QTEST(layout->card_width, "card_width");
    QTEST(layout->wrap_width, "wrap_width");
    // Card height and gap do not change with width or count.
    QCOMPARE(layout->card_height, 148);
    QCOMPARE(layout->gap, 14);
  }

  void card_grid_relayout_rule() {
    QVERIFY(!card_grid_layout(1000, 1000, 0));
    CardGridLayout before = *card_grid_layout(1000, 0, 7);
    // Going by the comments, a change in card width of 5 px is below the relayout threshold and 6
    // px is above it, while a change in the number of columns always counts.
    QVERIFY(!card_grid_changed(before, *card_grid_layout(1020, 0, 7)));  // 5 px wider
    QVERIFY(card_grid_changed(before, *card_grid_layout(1024, 0, 7)));   // 6 px wider
    QVERIFY(card_grid_changed(before, *card_grid_layout(1300, 0, 7)));   // 5 columns
  }

  void dialog_geometry_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QSize>("result");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QPoint>("position");
    // A zero screen size stands for an unknown screen, which the "unknown screen" row lays out as
    // 1366x768; a zero page size means no main page.
    const QSize big(1920, 1080), none(0, 0);
    // The position is centred across and 10 px above centre down: (1920-520)/2 = 700 and
    // (1080-680)/2 - 10 = 190.
    QTest::newRow("default size") << "" << true << big << none << QSize(520, 680) << QSize(360, 480)
                                  << QPoint(700, 190);
    QTest::newRow("unreadable") << "wide" << true << big << none << QSize(520, 680)
                                << QSize(360, 480) << QPoint(700, 190);
    QTest::newRow("small preferred") << "480x420" << true << big << none << QSize(480, 420)
                                     << QSize(360, 420) << QPoint(720, 320);
    QTest::newRow("minimum above preferred height")
        << "300x300" << false << big << none << QSize(300, 300) << QSize(300, 360) << QPoint();
    QTest::newRow("wide dialog minimum")
        << "900x700" << false << big << none << QSize(900, 700) << QSize(640, 480) << QPoint();
    // The page caps the size to 940x644, which centres at (1920-940)/2 = 490 across and
    // (1080-644)/2 - 10 = 208 down.
    QTest::newRow("capped by main page") << "1200x900" << true << big << QSize(1000, 700)
                                         << QSize(940, 644) << QSize(640, 480) << QPoint(490, 208);
    QTest::newRow("small main page ignored")
        << "900x700" << true << big << QSize(500, 300) << QSize(900, 700) << QSize(640, 480)
        << QPoint(510, 180);
    QTest::newRow("unknown screen: 1366x768")
        << "1400x900" << true << none << none << QSize(1318, 696) << QSize(640, 480)
        << QPoint(24, 26);
    // The minimum wins over a screen that is too small, and the position stays at (0, 0) rather
    // than going negative.
    QTest::newRow("tiny screen keeps minimum")
        << "700x700" << true << QSize(600, 500) << none << QSize(640, 480) << QSize(640, 480)
        << QPoint(0, 0);
  }
  void dialog_geometry() {
    QFETCH(QString, size);
    QFETCH(bool, fit);
    QFETCH(QSize, screen);
    QFETCH(QSize, page);
    QFETCH(QSize, result);
    QFETCH(QSize, minimum);
    auto geometry = orvel::client::dialog_geometry(
        size.toStdString(), fit, {screen.width(), screen.height()}, {page.width(), page.height()});
    QCOMPARE(QSize(geometry.size.width, geometry.size.height), result);
    QCOMPARE(QSize(geometry.minimum.width, geometry.minimum.height), minimum);
    // The position is compared only for rows that ask for fitting; the other rows leave it unset.
    if (fit) QTEST(QPoint(geometry.x, geometry.y), "position");
  }
};

ORVEL_QT_TEST(LookDataTest);
#include "look_data_test.moc"
