#pragma once
// frmError: the modal error dialog. It tells the user which operation failed and
// offers "Восстановить" (go on) and "Выход" (quit). A toggle opens a box with
// the details the caller supplied. Created per report by ShowErrorDialog, which
// is the error presenter the player installs; lives on the UI thread.

#include "app/AppError.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace app {

// A one-pixel line between two x positions at a fixed y, drawn in one colour
// (the dialog's separators are a light line over a dark one).
class SeparatorLine : public QWidget {
public:
    SeparatorLine(QWidget* parent, int x1, int x2, int y, const QColor& color);
    void setEnd(int x2); // moves the second end point, keeping the first
    int x1() const { return m_x1; }
    int x2() const { return m_x2; }
    int lineY() const { return m_y; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void place();
    int m_x1, m_x2, m_y; // pixels
    QColor m_color;
};

class frmError : public QDialog {
public:
    explicit frmError(QWidget* owner = nullptr);

    // Fills the dialog for one report (steps 3 and 4 of a report).
    void setReport(const AppError& error, const QString& label, const QString& details);

    // The details toggle (cbExtra's click).
    void toggleExtra();
    bool extraShown() const { return ExtraShown; }

    // "Выход": quits the program through the main window.
    void exitApplication();

    QPushButton* cbExtra;
    QPushButton* cbRevive;
    QPushButton* cbExit;
    QPlainTextEdit* txtExtra;
    QLabel* lblExtra;
    SeparatorLine* lnLite3;
    SeparatorLine* lnDark3;
    SeparatorLine* lnLite2;
    SeparatorLine* lnDark2;
    SeparatorLine* lnLite1;
    SeparatorLine* lnDark1;
    QLabel* lblDescr;
    QLabel* lblSrc;
    QLabel* lblMod;
    QLabel* lblNotice;
    QLabel* lblSorry;
    QLabel* imgError;

private:
    bool ExtraShown = false;
};

// The error presenter of the player: shows frmError modally for one report and
// returns when the user chose "Восстановить".
void ShowErrorDialog(const AppError& error, const QString& label, const QString& details);

} // namespace app
