// Guards array DML: batches in one round trip each, element error indexes, and the
// rollback-and-replay semantics of the batch writer.
#include "tests/db/DbLayerTestSupport.h"

#include <functional>

using dbtest::LoggedOnTest;
using dbtest::OracleTextOf;

class ArrayDmlTest : public LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("ARRAY_LOAD");
        Exec("create table {ARRAY_LOAD} (ID number(9) primary key, NAME varchar2(20), AMOUNT "
             "number(12,2), "
             "BORN date, NOTE nvarchar2(40))");
        Insert.SetConnection(&Conn);
        Insert.SetSQL(
            Sql("insert into \"SCOTT\".\"{ARRAY_LOAD}\" "
                "(\"ID\",\"NAME\",\"AMOUNT\",\"BORN\",\"NOTE\") \r\n  values "
                "(:p_ID_0,:p_NAME_0,:p_AMOUNT_0,to_date(:p_BORN_0,'YYYY-MM-DD'),:p_NOTE_0) "));
    }
    void TearDown() override {
        if (!IsSkipped()) {
            Insert.SetConnection(nullptr);
            DropTable("ARRAY_LOAD");
        }
        LoggedOnTest::TearDown();
    }

    /// Fills elements 0..Count-1 with rows FirstId, FirstId+1, ...
    void Fill(int64_t Count, int64_t FirstId) {
        db::Params& Values = Insert.GetParams();
        Values.SetArraySize(std::max<int64_t>(Values.ArraySize(), Count));
        for (int64_t Element = 0; Element < Count; ++Element) {
            const int64_t Id = FirstId + Element;
            Values.ParamByName("p_ID_0").SetIntegerAt(Element, Id);
            Values.ParamByName("p_NAME_0").SetStringAt(Element, "name " + std::to_string(Id));
            Values.ParamByName("p_AMOUNT_0").SetFloatAt(Element, static_cast<double>(Id) / 4);
            Values.ParamByName("p_BORN_0")
                .SetStringAt(Element, "2000-01-" + std::to_string(1 + Id % 28));
            Values.ParamByName("p_NOTE_0")
                .SetStringAt(Element, Id % 3 == 0 ? "" : "ñ" + std::to_string(Id));
        }
    }

    /// Inserts one row a note and reads the notes back as the table holds them.
    void ExpectNotesArriveAsSent(const std::vector<std::string>& Notes) {
        const auto Count = static_cast<int64_t>(Notes.size());
        Fill(Count, 1);
        for (int64_t Element = 0; Element < Count; ++Element)
            Insert.ParamByName("p_NOTE_0")
                .SetStringAt(Element, Notes[static_cast<size_t>(Element)]);
        Insert.Execute(Count);
        std::vector<std::vector<std::string>> Expected;
        for (const std::string& Note : Notes)
            Expected.push_back({Note});
        EXPECT_EQ(Rows("select NOTE from {ARRAY_LOAD} order by ID"), Expected);
    }

    db::Query Insert;
};

TEST_F(ArrayDmlTest, TenThousandRowsInBatchesOfAThousandAreCommitted) {
    const int64_t Batch = 1000;
    for (int64_t First = 1; First <= 10000; First += Batch) {
        Fill(Batch, First);
        Conn.StartTransaction();
        Insert.Execute(Batch);
        EXPECT_EQ(Insert.RowsAffected(), Batch);
        Conn.Commit();
    }
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "10000");
    EXPECT_EQ(Rows("select ID, NAME, AMOUNT, BORN, NOTE from {ARRAY_LOAD} where ID in (1, 3, 9998) "
                   "order by ID"),
              (std::vector<std::vector<std::string>>{
                  {"1", "name 1", "0.25", "2000-01-02 00:00:00", "ñ1"},
                  {"3", "name 3", "0.75", "2000-01-04 00:00:00", "<null>"},
                  {"9998", "name 9998", "2499.5", "2000-01-03 00:00:00", "ñ9998"}}));
    int ArrayEvents = 0;
    for (const db::TraceEvent& Event : Trace) {
        if (Event.EventKind != db::TraceEvent::Kind::ArrayExecute)
            continue;
        ++ArrayEvents;
        EXPECT_EQ(Event.ArraySize, Batch);
        EXPECT_EQ(Event.RowsAffected, Batch);
    }
    EXPECT_EQ(ArrayEvents, 10) << "one execution per batch";
    EXPECT_EQ(CountEvents(db::TraceEvent::Kind::Commit), 10);
}

TEST_F(ArrayDmlTest, ABadRowReportsItsIndexAndTheCallerRollsBackAndReplaysRowByRow) {
    Fill(1000, 1);
    Insert.ParamByName("p_NAME_0").SetStringAt(637, "a name far longer than twenty");
    Conn.StartTransaction();
    try {
        Insert.Execute(1000);
        FAIL() << "the batch went through";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_EQ(Error.ErrorIndex, 637);
        EXPECT_EQ(Error.Code, "ORA-12899");
    }
    EXPECT_TRUE(Conn.InTransaction()) << "the transaction is the caller's to end";
    Conn.Rollback();
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "0");

    // Replay one row at a time: only the bad row is lost.
    db::Query Single(&Conn);
    Single.SetSQL(Insert.SQL());
    Single.Prepare();
    std::vector<int64_t> Failed;
    Conn.StartTransaction();
    for (int64_t Element = 0; Element < 1000; ++Element) {
        for (size_t Index = 0; Index < Single.GetParams().Count(); ++Index) {
            db::Param& Target = Single.GetParams()[Index];
            Target.SetAsString(Insert.ParamByName(Target.Name()).AsStringAt(Element));
        }
        try {
            Single.Execute();
        } catch (const db::EDatabaseError&) {
            Failed.push_back(Element);
        }
    }
    Conn.Commit();
    EXPECT_EQ(Failed, std::vector<int64_t>{637});
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "999");
}

TEST_F(ArrayDmlTest, TheFailingElementIsNamedAlsoWhenItFailsOnlyAfterTheElementsBeforeIt) {
    // The server names the line that failed; an element that breaks a key only with an earlier
    // element of the same call passes alone, and is still the one named, with nothing left.
    struct Case {
        const char* Name;
        int64_t Bad;
        std::function<void()> Spoil;
    };
    const Case Cases[] = {
        {"too long alone", 300,
         [this] { Insert.ParamByName("p_NAME_0").SetStringAt(300, std::string(30, 'n')); }},
        {"the ID of element 100 again", 700,
         [this] { Insert.ParamByName("p_ID_0").SetIntegerAt(700, 101); }},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        Fill(1000, 1);
        Item.Spoil();
        Conn.StartTransaction();
        try {
            Insert.Execute(1000);
            ADD_FAILURE() << "the batch went through";
        } catch (const db::EDatabaseError& Error) {
            EXPECT_EQ(Error.ErrorIndex, Item.Bad);
        }
        EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "0");
        Conn.Rollback();
    }
}

TEST_F(ArrayDmlTest, AStartedBatchIsStoredWhileTheNextIsFilledAndOtherWorkWaitsForIt) {
    db::Query Second(&Conn);
    Second.SetSQL(Insert.SQL());
    Second.Prepare();
    Insert.Prepare();
    Fill(1000, 1);
    Conn.StartTransaction();
    Insert.StartExecute(1000);
    EXPECT_TRUE(Insert.ExecutePending());
    // The other statement's elements are filled meanwhile; the first batch's binds stay as sent.
    db::Params& Values = Second.GetParams();
    Values.SetArraySize(1000);
    for (size_t Index = 0; Index < Values.Count(); ++Index)
        for (int64_t Element = 0; Element < 1000; ++Element)
            Values[Index].SetStringAt(Element,
                                      Insert.ParamByName(Values[Index].Name()).AsStringAt(Element));
    for (int64_t Element = 0; Element < 1000; ++Element)
        Values.ParamByName("p_ID_0").SetIntegerAt(Element, 1001 + Element);
    EXPECT_EQ(Insert.FinishExecute(), 1000);
    EXPECT_FALSE(Insert.ExecutePending());
    Second.StartExecute(1000);
    // A statement of its own waits for the batch in flight before it runs.
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "2000");
    EXPECT_EQ(Second.FinishExecute(), 1000);
    Conn.Commit();
    EXPECT_EQ(Value("select count(*) || ' ' || max(ID) from {ARRAY_LOAD}"), "2000 2000");
    EXPECT_THROW(Insert.FinishExecute(), db::EDatabaseError) << "nothing is in flight";
}

TEST_F(ArrayDmlTest, AStartedBatchWithABadRowNamesItAtFinishAndLeavesNothing) {
    Fill(1000, 1);
    Insert.ParamByName("p_NAME_0").SetStringAt(412, "a name far longer than twenty");
    Conn.StartTransaction();
    Insert.StartExecute(1000);
    try {
        Insert.FinishExecute();
        FAIL() << "the batch went through";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_EQ(Error.ErrorIndex, 412);
        EXPECT_EQ(Error.Code, "ORA-12899");
    }
    EXPECT_TRUE(Conn.InTransaction());
    Conn.Rollback();
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "0");

    // A batch left in flight when its statement goes is settled first; the session stays usable.
    {
        db::Query Gone(&Conn);
        Gone.SetSQL(Insert.SQL());
        Gone.GetParams().SetArraySize(1000);
        for (size_t Index = 0; Index < Gone.GetParams().Count(); ++Index) {
            db::Param& Target = Gone.GetParams()[Index];
            for (int64_t Element = 0; Element < 1000; ++Element)
                Target.SetStringAt(Element, Insert.ParamByName(Target.Name()).AsStringAt(Element));
        }
        Gone.ParamByName("p_NAME_0").SetStringAt(412, "short");
        Gone.StartExecute(1000);
    }
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "1000");
}

TEST_F(ArrayDmlTest, OffsetsAndErrorIndexesCountFromTheArrayStart) {
    Fill(20, 1);
    Insert.Execute(10, 10);
    EXPECT_EQ(Insert.RowsAffected(), 10);
    EXPECT_EQ(Value("select min(ID) || '-' || max(ID) from {ARRAY_LOAD}"), "11-20");

    // Without a transaction the batch is atomic on its own: nothing of it stays.
    Insert.ParamByName("p_ID_0").SetIntegerAt(3, 15);
    try {
        Insert.Execute(8, 2);
        FAIL() << "the batch went through";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_EQ(Error.ErrorIndex, 3);
        EXPECT_EQ(std::string(Error.what()).substr(0, 9), "ORA-00001");
    }
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "10");
    EXPECT_THROW(Insert.Execute(21), db::EDatabaseError) << "beyond the array size";
}

TEST_F(ArrayDmlTest, ArrayUpdatesAndDeletesCountTheirRows) {
    Fill(6, 1);
    Insert.Execute(6);
    db::Query Update(&Conn);
    Update.SetSQL(Sql("update {ARRAY_LOAD} set NAME = :name where ID <= :id"));
    Update.GetParams().SetArraySize(2);
    Update.ParamByName("name").SetStringAt(0, "small");
    Update.ParamByName("id").SetIntegerAt(0, 2);
    Update.ParamByName("name").SetStringAt(1, "smaller");
    Update.ParamByName("id").SetIntegerAt(1, 1);
    Update.Execute(2);
    EXPECT_EQ(Update.RowsAffected(), 3);
    EXPECT_EQ(Rows("select NAME from {ARRAY_LOAD} where ID <= 2 order by ID"),
              (std::vector<std::vector<std::string>>{{"smaller"}, {"small"}}));
}

TEST_F(ArrayDmlTest, TextWithTabsLineBreaksAndBackslashesArrivesAsSent) {
    // Bulk rows travel as escaped text: every special byte, at the start, the end and side by side.
    const std::vector<std::string> Notes = {"a\tb",     "\nlead",   "trail\r", "\\N",
                                            "c:\\x\\y", "\r\n\t\\", "\\\\t",   "plain"};
    ExpectNotesArriveAsSent(Notes);
}

TEST_F(ArrayDmlTest, SpecialBytesAtEveryOffsetOfALongerValueArriveAsSent) {
    // The escaping looks at several bytes at once: each special byte at every offset across two
    // such spans, among bytes that need no escape (other control bytes, UTF-8, the neighbours of
    // the backslash, DEL).
    const std::string Filler = "\x01[ñ]\x1f\x7f~ab^cd]\x02xyz";
    ASSERT_EQ(Filler.size(), 18u);
    std::vector<std::string> Notes;
    for (const char* Special : {"\t", "\n", "\r", "\\"})
        for (size_t Offset = 0; Offset <= Filler.size(); ++Offset)
            // Not inside the two bytes of a character: the value would be no text.
            if (Offset == Filler.size() || (Filler[Offset] & 0xC0) != 0x80)
                Notes.push_back(std::string(Filler).insert(Offset, Special));
    Notes.push_back(Filler);
    Notes.push_back("\\\\\\\\\\\\\\\\\\");
    ExpectNotesArriveAsSent(Notes);
}

TEST_F(ArrayDmlTest, ABatchMadeAheadIsSentAsMadeAndOnlyForTheSameElements) {
    Insert.Prepare();
    Fill(1000, 1);
    Conn.StartTransaction();
    Insert.StartExecute(1000);
    db::Query Second(&Conn);
    Second.SetSQL(Insert.SQL());
    Second.Prepare();
    auto FillSecond = [&](int64_t Count, int64_t FirstId) {
        db::Params& Values = Second.GetParams();
        Values.SetArraySize(1000);
        for (size_t Index = 0; Index < Values.Count(); ++Index)
            for (int64_t Element = 0; Element < Count; ++Element)
                Values[Index].SetStringAt(
                    Element, Insert.ParamByName(Values[Index].Name()).AsStringAt(Element));
        for (int64_t Element = 0; Element < Count; ++Element)
            Values.ParamByName("p_ID_0").SetIntegerAt(Element, FirstId + Element);
    };
    FillSecond(1000, 1001);
    Second.PrepareExecute(1000);
    EXPECT_TRUE(Insert.ExecutePending()) << "making a batch ahead leaves the one in flight alone";
    EXPECT_EQ(Insert.FinishExecute(), 1000);
    Second.StartExecute(1000);
    EXPECT_EQ(Second.FinishExecute(), 1000);

    // Values changed after the batch was made: dropped, the new values go.
    FillSecond(1000, 3001);
    Second.PrepareExecute(1000);
    FillSecond(1000, 4001);
    Second.DropPreparedExecute();
    Second.StartExecute(1000);
    EXPECT_EQ(Second.FinishExecute(), 1000);

    // Other elements than those made ahead: made again.
    FillSecond(1000, 5001);
    Second.PrepareExecute(1000);
    Second.StartExecute(10, 990);
    EXPECT_EQ(Second.FinishExecute(), 10);
    Conn.Commit();
    EXPECT_EQ(Value("select count(*) || ' ' || min(ID) || ' ' || max(ID) from {ARRAY_LOAD} where "
                    "ID > 2000"),
              "1010 4001 6000");
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD} where ID between 3001 and 4000 or ID "
                    "between 5001 and 5990"),
              "0");
}

TEST_F(ArrayDmlTest, ElementsStreamedAheadAreStoredOnceByTheExecutionThatEndsThem) {
    Insert.Prepare();
    auto StreamTwoThousandThenEnd = [this] {
        Insert.StreamExecute(1000, 0);
        Insert.StreamExecute(1000, 1000);
        Insert.StartExecute(3000);
    };
    Fill(3000, 1);
    Conn.StartTransaction();
    StreamTwoThousandThenEnd();
    EXPECT_EQ(Insert.FinishExecute(), 3000);
    Conn.Commit();
    EXPECT_EQ(Value("select count(*) || ' ' || max(ID) from {ARRAY_LOAD}"), "3000 3000");
    int ArrayEvents = 0;
    for (const db::TraceEvent& Event : Trace)
        if (Event.EventKind == db::TraceEvent::Kind::ArrayExecute) {
            ++ArrayEvents;
            EXPECT_EQ(Event.ArraySize, 3000);
        }
    EXPECT_EQ(ArrayEvents, 1) << "one statement";

    // A bad element in the second piece: named at the end, nothing of the statement stays.
    Fill(3000, 3001);
    Insert.ParamByName("p_NAME_0").SetStringAt(1412, "a name far longer than twenty");
    Conn.StartTransaction();
    StreamTwoThousandThenEnd();
    try {
        Insert.FinishExecute();
        ADD_FAILURE() << "the rows went through";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_EQ(Error.ErrorIndex, 1412);
        EXPECT_EQ(Error.Code, "ORA-12899");
    }
    EXPECT_TRUE(Conn.InTransaction());
    Conn.Rollback();
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "3000");

    // Other work on the connection drops the elements sent ahead (the server undoes them); the
    // execution then sends every element: each row is stored once.
    Fill(3000, 3001);
    Conn.StartTransaction();
    Insert.StreamExecute(1000, 0);
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "3000");
    Insert.StreamExecute(1000, 1000);
    Insert.StartExecute(3000);
    EXPECT_EQ(Insert.FinishExecute(), 3000);
    Conn.Commit();
    EXPECT_EQ(Value("select count(*) || ' ' || max(ID) from {ARRAY_LOAD}"), "6000 6000");

    // Dropped by its caller: nothing stays, the session goes on.
    Fill(1000, 6001);
    Conn.StartTransaction();
    Insert.StreamExecute(1000, 0);
    Insert.DropStream();
    Conn.Commit();
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "6000");
}

// A long stream has no statement savepoint: a commit that drops it open fails the server's whole
// transaction, rows written before it too. The server answers that COMMIT with a rollback, which
// must not pass for a commit.
TEST_F(ArrayDmlTest, ACommitThatDropsALongStreamIsToldAsTheRollbackItIs) {
    db::Query Ids(&Conn);
    Ids.SetSQL(Sql("insert into {ARRAY_LOAD} (ID) values (:p_ID)"));
    Ids.Prepare();
    ASSERT_TRUE(Ids.SetLongStreams(true));
    Ids.GetParams().SetArraySize(1000);
    for (int64_t Element = 0; Element < 1000; ++Element)
        Ids.GetParams().ParamByName("p_ID").SetIntegerAt(Element, Element + 1);
    Conn.StartTransaction();
    Exec("insert into {ARRAY_LOAD} (ID) values (5000)");
    Ids.StreamExecute(1000, 0);
    ASSERT_TRUE(Ids.StreamOpen());
    const std::string Text = OracleTextOf([&] { Conn.Commit(); });
    EXPECT_TRUE(Text.starts_with("ORA-02091: transaction rolled back")) << Text;
    EXPECT_FALSE(Conn.InTransaction());
    EXPECT_EQ(Value("select count(*) from {ARRAY_LOAD}"), "0");
}

TEST_F(ArrayDmlTest, AValueLongerThanAPieceOfTheCopyTextArrivesWhole) {
    // The text goes out in pieces of 1 MiB: escaped bytes sit on and around each piece's end.
    DropTable("ARRAY_TEXT");
    Exec("create table {ARRAY_TEXT} (ID number(9), NOTE clob)");
    const size_t MiB = size_t{1} << 20;
    std::string Long(2 * MiB + MiB / 2, 'x');
    for (size_t Piece = 1; Piece <= 2; ++Piece) {
        Long[Piece * MiB - 2] = '\\';
        Long[Piece * MiB - 1] = '\t';
        Long[Piece * MiB] = '\n';
        Long[Piece * MiB + 1] = '\r';
    }
    Long.back() = '\\';
    db::Query Load(&Conn);
    Load.SetSQL(Sql("insert into {ARRAY_TEXT} (ID, NOTE) values (:id, :note)"));
    Load.GetParams().SetArraySize(3);
    const std::vector<std::string> Notes{"a\tb", Long, std::string(MiB, '\\')};
    for (int64_t Element = 0; Element < 3; ++Element) {
        Load.ParamByName("id").SetIntegerAt(Element, Element + 1);
        Load.ParamByName("note").SetStringAt(Element, Notes[static_cast<size_t>(Element)]);
    }
    Load.Execute(3);
    // A row alone with such a value goes the same way.
    Load.ParamByName("id").SetIntegerAt(1, 4);
    Load.Execute(1, 1);
    const auto Stored = Rows("select NOTE from {ARRAY_TEXT} order by ID");
    ASSERT_EQ(Stored.size(), 4u);
    for (size_t Row = 0; Row < 4; ++Row)
        EXPECT_TRUE(Stored[Row][0] == Notes[Row == 3 ? 1 : Row]) << "row " << Row + 1;
    DropTable("ARRAY_TEXT");
}
