#pragma once
// The About box: the program's name and version, with links to the maker's and FreshBooks' sites.

#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The addresses behind the links.
    static const char* MakerSite();
    static const char* FreshBooksSite();
};
