// Insert settings from an effect editor's gesture: heard at once, one undo
// step when the gesture ends, another kind's record refused.
#include <gtest/gtest.h>

#include "edit_fixture.hpp"

TEST(InsertEdits, AGestureIsOneUndoStep) {
    app::Session s = edfix::session(2);
    insert::Insert ins;
    ins.id = s.project.take_id();
    ins.fx = *insert::Fx::of_kind("Eq");
    s.project.tracks[1].ch.inserts.push_back(ins);
    s.commit();
    const std::size_t steps = s.history.undo_list().size();

    insert::Fx fx = ins.fx;
    for (float db : {2.0f, 4.0f, 6.0f}) {
        fx.get<eq::Eq>()->bands[3].db = db;
        s.replan = false;
        EXPECT_TRUE(s.set_insert_live(ins.id, fx));
        EXPECT_TRUE(s.replan);  // heard at once
    }
    EXPECT_FLOAT_EQ(s.project.tracks[1].ch.inserts[0].fx.get<eq::Eq>()->bands[3].db, 6.0f);
    EXPECT_EQ(s.history.undo_list().size(), steps);
    s.end_value_gesture();
    EXPECT_EQ(s.history.undo_list().size(), steps + 1);
    s.undo();
    EXPECT_FLOAT_EQ(s.project.tracks[1].ch.inserts[0].fx.get<eq::Eq>()->bands[3].db, 0.0f);

    // another kind's record, or an insert nobody holds, changes nothing
    EXPECT_FALSE(s.set_insert_live(ins.id, *insert::Fx::of_kind("Comp")));
    EXPECT_FALSE(s.set_insert_live(ins.id + 1000, fx));
    s.end_value_gesture();
    EXPECT_EQ(s.project.tracks[1].ch.inserts[0].fx, ins.fx);
}
