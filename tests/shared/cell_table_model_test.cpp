// The record tables' cell model: rows of a load and rows that replace a stretch, their texts,
// numbers and edits, and the data each replacement holds only while rows still use it.

#include "shared/cell_table_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<CellColumn> ThreeColumns()
{
    return {{"序号", 40, Qt::AlignLeft}, {"测深", 60, Qt::AlignLeft}, {"伽马", 60, Qt::AlignLeft}};
}

// Rows whose depth reads "<tag><index>" and whose gamma is a number the source tells, owned by
// the returned functions; `alive` expires once the model lets them go.
struct Block {
    CCellTableModel::SourceText text;
    CCellTableModel::SourceNumbers numbers;
    std::weak_ptr<const std::string> alive;
};
Block MakeBlock(const std::string& tag, float gamma)
{
    auto data = std::make_shared<const std::string>(tag);
    Block block;
    block.alive = data;
    block.text = [data, gamma](std::size_t j, int column) {
        return column == 1 ? *data + std::to_string(j) : column == 2 ? std::to_string(static_cast<int>(gamma)) : "";
    };
    block.numbers = [gamma](std::size_t, int column) -> std::optional<CCellTableModel::SourceNumber> {
        if (column == 2)
            return CCellTableModel::SourceNumber{false, gamma};
        return std::nullopt;
    };
    return block;
}

std::vector<std::string> Column(const CCellTableModel& model, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < model.RowCount(); ++row)
        texts.push_back(model.Utf8Text(row, column));
    return texts;
}

}  // namespace

TEST(CellTableModel, ReplacedRowsAreMadeOnDemandAndTheirDataGoesWithTheLastRowUsingIt)
{
    CCellTableModel model(ThreeColumns());
    Block loaded = MakeBlock("L", 7.0f);
    model.Load(4, loaded.text, loaded.numbers);
    loaded.text = {};
    loaded.numbers = {};

    Block first = MakeBlock("A", 50.0f);
    model.ReplaceRows(1, 2, 3, first.text, first.numbers);
    first.text = {};
    first.numbers = {};
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"L0", "A0", "A1", "A2", "L3"}));
    EXPECT_EQ(Column(model, 0), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(model.Number(2, 2), 50.0f);
    EXPECT_FALSE(model.IsEmpty(2, 2));
    EXPECT_EQ(model.Number(4, 2), 7.0f);

    // An edit stays over the made text, and rows keep their cells when they move.
    model.SetText(3, 1, QStringLiteral("edited"));
    model.Reorder({4, 3, 2, 1, 0});
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"L3", "edited", "A1", "A0", "L0"}));

    // Replacing every row of the first stretch lets its data go; the load's stays while used.
    Block second = MakeBlock("B", 60.0f);
    model.ReplaceRows(1, 3, 1, second.text, second.numbers);
    second.text = {};
    second.numbers = {};
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"L3", "B0", "L0"}));
    EXPECT_TRUE(first.alive.expired());
    EXPECT_FALSE(loaded.alive.expired());
    EXPECT_FALSE(second.alive.expired());
    model.ReplaceRows(0, 2, 0, MakeBlock("C", 1.0f).text, {});
    EXPECT_EQ(model.RowCount(), 0);
    EXPECT_TRUE(loaded.alive.expired());
    EXPECT_TRUE(second.alive.expired());
}

TEST(CellTableModel, AppendedRowsShowTheRecordsTheirOwnerAddedAndRecordsFollowTheirRows)
{
    // The owner's records grow after the load; the source reads them as they are then.
    auto records = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", "b"});
    CCellTableModel model(ThreeColumns());
    model.Load(records->size(), [records](std::size_t i, int column) { return column == 1 ? (*records)[i] : ""; });
    records->push_back("c");
    records->push_back("d");
    model.AppendRows(2);
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Column(model, 0), (std::vector<std::string>{"0", "1", "2", "3"}));

    // Kept numbers stay over the gap; each row still tells its own record.
    model.RemoveRows({0, 2}, CCellTableModel::Numbering::Keep);
    EXPECT_EQ(Column(model, 0), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(model.RecordOf(0), 1u);
    EXPECT_EQ(model.RecordOf(1), 3u);
    EXPECT_EQ(model.RecordOf(2), std::nullopt);
    records->push_back("e");
    model.AppendRows(1);
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"b", "d", "e"}));
    EXPECT_EQ(Column(model, 0), (std::vector<std::string>{"1", "3", "2"}));
    EXPECT_EQ(model.RecordOf(2), 4u);
    std::vector<std::size_t> visited;
    model.ForEachRecord([&visited](std::size_t record) { visited.push_back(record); });
    EXPECT_EQ(visited, (std::vector<std::size_t>{1, 3, 4}));

    // Renumbered by default; a row inserted empty has no record.
    model.RemoveRows({0});
    model.InsertEmptyRows(0, 1);
    EXPECT_EQ(Column(model, 0), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(model.RecordOf(0), std::nullopt);
}

TEST(CellTableModel, AReorderThatIsNotAPermutationChangesNothing)
{
    CCellTableModel model(ThreeColumns());
    Block loaded = MakeBlock("L", 7.0f);
    model.Load(3, loaded.text, loaded.numbers);
    int layoutChanges = 0;
    QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, [&layoutChanges] { ++layoutChanges; });
    const std::vector<std::size_t> orders[] = {
        {1, 0, 0},     // a row twice: its cycle never closes
        {0, 2, 2},     // the same past an unchanged first row
        {3, 0, 1},     // a row past the end
        {1, 0},        // too short
        {0, 1, 2, 3},  // too long
    };
    for (const std::vector<std::size_t>& order : orders) {
        model.Reorder(order);
        EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"L0", "L1", "L2"})) << ::testing::PrintToString(order);
    }
    EXPECT_EQ(layoutChanges, 0);
    model.Reorder({2, 0, 1});
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"L2", "L0", "L1"}));
    EXPECT_EQ(layoutChanges, 1);
}
