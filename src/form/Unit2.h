// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// A second window that exists from start-up to exit and is never shown.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
};
