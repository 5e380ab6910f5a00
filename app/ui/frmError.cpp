/*
 * Builds and runs the modal error dialog, laid out at fixed pixel positions. ShowErrorDialog
 * creates one frmError per report, setReport appends the report's texts to the captions set by the
 * constructor, and exec() blocks until the dialog ends. Details stay behind a toggle that grows
 * and shrinks the window. Going on returns to the reporter, while leaving goes through the main
 * window's quit function or, without one, ends the process.
 */
#include "app/ui/frmError.h"

#include "app/Log.h"
#include "app/MainWindowLink.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include <cstdlib>

namespace app {

namespace {
// Design size of the dialog's inner area, pixels.
constexpr int kWidth = 370;
constexpr int kHeight = 263;

QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    // Only boxes taller than one text line wrap: the 28 and 51 pixel labels do, the 14 pixel ones
    // stay on a single line.
    l->setWordWrap(h > 16);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
} // namespace

SeparatorLine::SeparatorLine(QWidget* parent, int x1, int x2, int y, const QColor& color)
    : QWidget(parent), m_x1(x1), m_x2(x2), m_y(y), m_color(color)
{
    place();
}

void SeparatorLine::setEnd(int x2)
{
    m_x2 = x2;
    place();
}

// The ends may come in either order. The separators are given as 360 to 8, so the widget starts at
// x 8 and is 352 pixels wide.
void SeparatorLine::place()
{
    setGeometry(std::min(m_x1, m_x2), m_y, std::abs(m_x2 - m_x1), 1);
    update();
}

void SeparatorLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
}

frmError::frmError(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Ошибка "));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    setFont(font);
    setFixedSize(kWidth, kHeight);

    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);

    // Creation order of the design.
    cbExtra = new QPushButton(QStringLiteral("▶"), this);
    cbExtra->setGeometry(16, 200, 25, 25);
    // An explicit hide outlasts the dialog's own show, so the toggle, its label and the box stay
    // out of sight until they are switched on.
    cbExtra->setVisible(false);
    cbExtra->setToolTip(QStringLiteral("Показать дополнительную информацию, связанную с ошибкой"));

    cbRevive = new QPushButton(QStringLiteral("Восстановить"), this);
    cbRevive->setGeometry(128, 224, 105, 25);
    QFont bold = font;
    bold.setBold(true);
    cbRevive->setFont(bold);
    cbRevive->setToolTip(QStringLiteral("Продолжить работу приложения"));
    cbRevive->setDefault(true);

    cbExit = new QPushButton(QStringLiteral("Выход"), this);
    cbExit->setGeometry(248, 224, 105, 25);
    cbExit->setToolTip(QStringLiteral("Прекратить работу приложения"));

    txtExtra = new QPlainTextEdit(this);
    txtExtra->setGeometry(16, 232, 337, 72);
    txtExtra->setReadOnly(true);
    txtExtra->setVisible(false);

    lblExtra = makeLabel(this, QStringLiteral("Детали"), 48, 206, 38, 14);
    lblExtra->setVisible(false);

    lnLite3 = new SeparatorLine(this, 360, 8, 209, light);
    lnDark3 = new SeparatorLine(this, 360, 8, 208, dark);
    lnLite2 = new SeparatorLine(this, 360, 8, 137, light);
    lnDark2 = new SeparatorLine(this, 360, 8, 136, dark);
    lnLite1 = new SeparatorLine(this, 360, 8, 81, light);
    lnDark1 = new SeparatorLine(this, 360, 8, 80, dark);

    lblDescr = makeLabel(this, QStringLiteral("Описание: "), 16, 152, 339, 51);
    lblSrc = makeLabel(this, QStringLiteral("Причина: "), 16, 112, 337, 14);
    lblMod = makeLabel(this, QStringLiteral("Модуль: "), 16, 96, 337, 14, true);
    lblNotice = makeLabel(this, QStringLiteral("Приложение можно восстановить, однако, его работа может оказаться нестабильной"),
                          88, 40, 267, 28);
    lblSorry = makeLabel(this, QStringLiteral("Извините, возникла ошибка"), 88, 16, 267, 14, true);

    imgError = new QLabel(this);
    imgError->setGeometry(16, 16, 48, 48);
    imgError->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));

    connect(cbExtra, &QPushButton::clicked, this, [this] { toggleExtra(); });
    connect(cbRevive, &QPushButton::clicked, this, [this] { accept(); });
    connect(cbExit, &QPushButton::clicked, this, [this] { exitApplication(); });
}

// Must run once per dialog, since it appends to the existing captions: errors 75 and then 76 would
// leave "7576" in the title.
void frmError::setReport(const AppError& error, const QString& label, const QString& details)
{
    // 3. Details: the toggle, its label, and the shortened third separator.
    if (!details.isEmpty()) {
        cbExtra->setVisible(true);
        lblExtra->setVisible(true);
        txtExtra->setPlainText(details);
        // 48 + 38 + 8 gives 94, so the third separator then spans 94 to 360 and clears the toggle
        // and its label, which lie across its height.
        const int end = lblExtra->x() + lblExtra->width() + 8;
        lnDark3->setEnd(end);
        lnLite3->setEnd(end);
    }
    // 4. The texts.
    lblDescr->setText(lblDescr->text() + error.description());
    lblSrc->setText(lblSrc->text() + error.source());
    lblMod->setText(lblMod->text() + label);
    setWindowTitle(windowTitle() + QString::number(error.number()));
}

// The flag flips first, so the rest works on the new state. Opening adds 72 + 25 = 97 pixels,
// taking the height from 263 to 360, and closing subtracts the same amount. The buttons must move
// because the box covers their place: they go to 232 + 72 + 16 = 320, and back to 208 + 16 = 224,
// their design position.
void frmError::toggleExtra()
{
    ExtraShown = !ExtraShown;
    txtExtra->setVisible(ExtraShown);
    const int delta = txtExtra->height() + cbRevive->height();
    if (ExtraShown) {
        setFixedSize(width(), height() + delta);
        cbExtra->setText(QStringLiteral("▼"));
        cbRevive->move(cbRevive->x(), txtExtra->y() + txtExtra->height() + 16);
    } else {
        setFixedSize(width(), height() - delta);
        cbExtra->setText(QStringLiteral("▶"));
        cbRevive->move(cbRevive->x(), lnDark3->lineY() + 16);
    }
    cbExit->move(cbExit->x(), cbRevive->y());
}

void frmError::exitApplication()
{
    MainWindowLink& link = mainWindowLink();
    // Passes save as false. Ending the dialog and the process is up to quit on this path.
    if (link.quit) {
        link.quit(QStringLiteral("Termination On Error"), false);
        return;
    }
    // Without a main window there is nothing to save: log the quit and end.
    IgnoreErrors([] {
        // An unwritable log must not stop the exit. If the first entry fails, the second is
        // skipped.
        Log(QString(), true);
        Log(QStringLiteral("<B>Quit: Termination On Error</B>"), true);
    });
    // std::exit does not unwind the stack, so the dialog and the application object are not
    // destroyed, and the exec() calls never return.
    std::exit(1);
}

void ShowErrorDialog(const AppError& error, const QString& label, const QString& details)
{
    MainWindowLink& link = mainWindowLink();
    const bool reduced = error.number() == kErrCantCreateComponent;
    // 5. A component failure shows the dialog on its own; otherwise it is owned
    // by the main window and follows its top-most state.
    frmError dialog(reduced ? nullptr : link.window);
    dialog.setReport(error, label, details);
    if (!reduced) {
        // The function is empty until a main window registers it, and calling an empty
        // std::function would throw.
        const bool topMost = link.topMostChecked && link.topMostChecked();
        // Has to precede exec(), because changing a window flag hides a widget that is already
        // shown.
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    }
    dialog.setModal(true);
    // The result is ignored: closing the window or pressing Escape goes on just as cbRevive does.
    dialog.exec();
}

} // namespace app
