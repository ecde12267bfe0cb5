// A list a view shows: its roles are the row type's properties by name, a
// replacement of the rows resets it, and `count` (which the views' headings
// bind) is announced when the number of rows changes, and only then.

#include "screens/assets/drafts_controller.h"
#include "screens/gadget_list.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvane;

TEST(GadgetList, RolesAreTheRowPropertiesAndCountFollowsTheSize)
{
    GadgetList<DraftRow> list;
    const QHash<int, QByteArray> roles = list.roleNames();
    ASSERT_EQ(roles.size(), 2);
    const int name = roles.key("name", -1), countText = roles.key("countText", -1);
    ASSERT_NE(name, -1);
    ASSERT_NE(countText, -1);
    EXPECT_EQ(list.rowCount(), 0);

    QSignalSpy counted(&list, &GadgetListModel::countChanged);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    list.reset({{QStringLiteral("a.md"), QStringLiteral("1 chars")}, {QStringLiteral("b.md"), QStringLiteral("2")}});
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(counted.size(), 1);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(list.data(list.index(0), name), QStringLiteral("a.md"));
    EXPECT_EQ(list.data(list.index(1), countText), QStringLiteral("2"));

    // As many rows again: the rows change, the count does not.
    list.reset({{QStringLiteral("c.md"), QString()}, {QStringLiteral("d.md"), QString()}});
    EXPECT_EQ(counted.size(), 1);
    EXPECT_EQ(reset.size(), 2);
    EXPECT_EQ(list.data(list.index(0), name), QStringLiteral("c.md"));

    // No row there, or no such role: nothing.
    EXPECT_FALSE(list.data(list.index(2), name).isValid());
    EXPECT_FALSE(list.data(list.index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(list.data(list.index(0), countText + 1).isValid());
    EXPECT_EQ(list.rowCount(list.index(0)), 0);

    // The whole row, for whoever needs more than one field.
    EXPECT_EQ(list.at(1).value<DraftRow>().name, QStringLiteral("d.md"));
    EXPECT_FALSE(list.at(2).isValid());
    EXPECT_FALSE(list.at(-1).isValid());

    list.reset({});
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(counted.size(), 2);
}
