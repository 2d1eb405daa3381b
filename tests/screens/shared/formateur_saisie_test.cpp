#include "screens/shared/formateur_saisie.h"

#include "core/data/pays_afrique.h"
#include "core/utils/montant_formatter.h"
#include "core/utils/telephone_input_formatter.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr const char* maximum = "9 223 372 036 854 775 807";

// The formatters attached to real line edits: what the user sees and what screens hear.
TEST(AttacherFormateur, ChampMontant)
{
    QLineEdit champ;
    attacherFormateur(&champ, std::make_shared<MontantFormatter>());
    champ.show();
    QSignalSpy changements(&champ, &QLineEdit::textChanged);

    QTest::keyClicks(&champ, QStringLiteral("12a3456"));
    EXPECT_EQ(champ.text(), QStringLiteral("123 456"));
    EXPECT_EQ(champ.cursorPosition(), 7);
    // Screens listening to the field hear the shown text, never the raw keystroke.
    ASSERT_FALSE(changements.isEmpty());
    for (const auto& arguments : changements)
        EXPECT_FALSE(arguments.at(0).toString().contains(QLatin1Char('a'))) << arguments.at(0).toString().toStdString();
    EXPECT_EQ(changements.last().at(0).toString(), QStringLiteral("123 456"));

    QTest::keyClick(&champ, Qt::Key_Backspace);
    EXPECT_EQ(champ.text(), QStringLiteral("12 345"));
    for (int i = 0; i < 5; ++i) QTest::keyClick(&champ, Qt::Key_Backspace);
    EXPECT_EQ(champ.text(), QString());

    // A prefilled value is shaped too.
    champ.setText(QStringLiteral("1500"));
    EXPECT_EQ(champ.text(), QStringLiteral("1 500"));
    EXPECT_DOUBLE_EQ(MontantFormatter::parse(champ.text()), 1500);

    // A keystroke beyond 64 bits is refused and the caret stays where it was.
    champ.setText(QStringLiteral("9223372036854775807"));
    champ.setCursorPosition(3);
    QTest::keyClick(&champ, Qt::Key_9);
    EXPECT_EQ(champ.text(), QString::fromUtf8(maximum));
    EXPECT_EQ(champ.cursorPosition(), 3);
}

TEST(AttacherFormateur, ChampTelephone)
{
    QLineEdit champ;
    attacherFormateur(&champ, std::make_shared<TelephoneInputFormatter>(trouverPays(QStringLiteral("Burkina Faso"))));
    champ.show();
    QTest::keyClicks(&champ, QStringLiteral("+70123456"));
    EXPECT_EQ(champ.text(), QStringLiteral("70 12 34 56"));
    QTest::keyClick(&champ, Qt::Key_7);
    EXPECT_EQ(champ.text(), QStringLiteral("70 12 34 56"));
    EXPECT_EQ(champ.cursorPosition(), 11);
}

} // namespace
