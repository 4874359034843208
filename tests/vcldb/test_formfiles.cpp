// The database layer's components in form files: a database with its params, a master table,
// a detail query with its SQL and parameters, a detail table and their data sources.
#include <gtest/gtest.h>

#include "tempdatabase.h"
#include "vcl/formfiles.h"
#include "vcl/forms.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

// Saves a form of linked database components as text, loads it into another form and checks that
// the datasets open and follow each other again. Populate builds the live form, WriteComponentText
// makes the text and ReadComponentText rebuilds the components from it. Countries drives Cities,
// and Cities drives Streets, each through a data source. Datasets and connections are opened after
// the properties are read, because what they depend on may stand later in the text. Other tests
// load faulty texts, or forms whose handlers free components during the load.
const char* Script =
    "CREATE TABLE country (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    "CREATE TABLE city (id INTEGER PRIMARY KEY, country_id INTEGER NOT NULL, name TEXT);"
    "CREATE TABLE street (id INTEGER PRIMARY KEY, city_id INTEGER NOT NULL, name TEXT);"
    "INSERT INTO country VALUES (1, 'A'), (2, 'B');"
    "INSERT INTO city VALUES (10, 1, 'a1'), (11, 1, 'a2'), (12, 1, 'big'), (20, 2, 'b1');"
    "INSERT INTO street VALUES (100, 10, 'x'), (101, 11, 'y');";

class DataFormFile : public ::testing::Test {
protected:
    vcltest::TTempDatabase Db{Script};

    // Written in the order a designer would place them: the tables before the sources that
    // show them, the detail table before the query it follows.
    void Populate(TComponent& Form) {
        Form.Name = "DataForm";
        auto* Database = new TDatabase(&Form);
        Database->Name = "Geo";
        // "geo" is the name by which the datasets below find this database; the path to the file
        // is in the params.
        Database->DatabaseName = "geo";
        Database->Params->Add("PATH=" + Db.Path());
        Database->Params->Add("BUSY TIMEOUT=500");
        auto* Countries = new TTable(&Form);
        Countries->Name = "Countries";
        Countries->DatabaseName = "geo";
        Countries->TableName = "country";
        auto* CountriesSource = new TDataSource(&Form);
        CountriesSource->Name = "CountriesSource";
        CountriesSource->DataSet = Countries;
        auto* Cities = new TQuery(&Form);
        Cities->Name = "Cities";
        Cities->DatabaseName = "geo";
        Cities->SQL->Add("select * from city");
        // The value of :id comes from the field of that name in the master. "country" has no field
        // named skip, so :skip keeps the value bound here.
        Cities->SQL->Add("where country_id = :id and name <> :skip");
        // Parameters are made from the SQL text, so the text has to be set before one can be
        // looked up.
        Cities->ParamByName("skip")->SetAsString("big");
        Cities->DataSource = CountriesSource;
        auto* CitiesSource = new TDataSource(&Form);
        CitiesSource->Name = "CitiesSource";
        CitiesSource->DataSet = Cities;
        auto* Streets = new TTable(&Form);
        Streets->Name = "Streets";
        Streets->DatabaseName = "geo";
        Streets->TableName = "street";
        Streets->IndexFieldNames = "city_id";
        // MasterFields names a field of Cities and IndexFieldNames the street column it is matched
        // with: city 10 shows street 100.
        Streets->MasterFields = "id";
        Streets->MasterSource = CitiesSource;
        // Opened so that the text holds "Active = True" and the loaded form has something to open.
        Countries->Open();
        Cities->Open();
        Streets->Open();
    }
};

TEST_F(DataFormFile, AChainOfDatasetsRoundTripsAndOpensWhenLoaded) {
    AnsiString Text;
    {
        // This form is gone before the text is read, so the second one is built from the text
        // alone.
        TComponent Form(nullptr);
        Populate(Form);
        Text = WriteComponentText(Form);
        // A string list is written as Strings in round brackets, a collection of parameters as
        // items in angle brackets. The line break added in the search makes a line match up to its
        // end.
        for (const char* Line : {"    Params.Strings = (", "    Active = True", "    SQL.Strings = (",
                                 "      'where country_id = :id and name <> :skip')", "    Params = <",
                                 "        Name = 'skip'", "        Value = 'big'", "    MasterSource = CitiesSource"})
            EXPECT_NE(Text.find(AnsiString(Line) + "\n"), AnsiString::npos) << Line << "\n" << Text;
    }

    TComponent Form(nullptr);
    ReadComponentText(&Form, Text);
    // Writing the loaded form again must give the same text, which also covers properties not
    // checked one by one below.
    EXPECT_EQ(WriteComponentText(Form), Text);
    auto* Cities = static_cast<TQuery*>(Form.FindComponent("Cities"));
    auto* Streets = static_cast<TTable*>(Form.FindComponent("Streets"));
    ASSERT_TRUE(Cities->Active()) << "Loaded opens the datasets";
    EXPECT_THROW(GetPropValue(*Cities, "Params"), EInvalidOperation) << "a collection is no plain value";
    // Country 1 has the cities 10, 11 and 12, and 12 is the one named 'big'.
    EXPECT_EQ(Cities->RecordCount(), 2) << "the bound parameter keeps 'big' out, the other follows the master";
    EXPECT_EQ(Cities->FieldByName("name")->AsString(), "a1");
    ASSERT_TRUE(Streets->Active());
    EXPECT_EQ(Streets->FieldByName("name")->AsString(), "x");
    Cities->Next();
    EXPECT_EQ(Streets->FieldByName("name")->AsString(), "y") << "the detail follows its master";
    // Country 2 sets :id to 2, and the query runs again and stands on city 20.
    static_cast<TTable*>(Form.FindComponent("Countries"))->Next();
    EXPECT_EQ(Cities->FieldByName("name")->AsString(), "b1");
}

TEST_F(DataFormFile, RegressionANamedIndexIsNotClearedByTheEmptyIndexFieldNamesAfterIt) {
    Db.Exec("CREATE INDEX street_by_city ON street(city_id)");
    AnsiString Text;
    {
        TComponent Form(nullptr);
        Populate(Form);
        // Populate set IndexFieldNames, and naming an index clears it. The text then has a filled
        // IndexName followed by an empty IndexFieldNames, and reading the empty one must not count
        // as a new setting that clears the name.
        static_cast<TTable*>(Form.FindComponent("Streets"))->IndexName = "street_by_city";
        Text = WriteComponentText(Form);
    }
    TComponent Form(nullptr);
    ReadComponentText(&Form, Text);
    auto* Streets = static_cast<TTable*>(Form.FindComponent("Streets"));
    EXPECT_EQ(Streets->IndexName(), "street_by_city");
    EXPECT_EQ(WriteComponentText(Form), Text);
    // Either one set to a new value still clears the other.
    Streets->IndexFieldNames = "city_id";
    EXPECT_EQ(Streets->IndexName(), "");
    Streets->IndexName = "street_by_city";
    EXPECT_EQ(Streets->IndexFieldNames(), "");
}

TEST_F(DataFormFile, ADatasetThatCannotOpenFailsTheReadAndLeavesNothing) {
    TComponent Written(nullptr);
    Populate(Written);
    AnsiString Text = WriteComponentText(Written);
    const AnsiString Table = "TableName = 'street'";
    // Streets comes last in the form, so the failure comes after good components have been read.
    Text.replace(Text.find(Table), Table.size(), "TableName = 'nowhere'");

    TComponent Form(nullptr);
    try {
        ReadComponentText(&Form, Text);
        FAIL() << "read without error";
    } catch (const EReadError& E) {
        EXPECT_NE(E.Message.find("nowhere"), AnsiString::npos) << E.Message;
        EXPECT_GT(E.Line, 1);
    }
    // The whole read is undone: the components that had nothing wrong with them are freed as well.
    EXPECT_EQ(Form.ComponentCount(), 0);
}

TEST_F(DataFormFile, ADatabaseConnectsWhenLoadedWhereverItsParamsStand) {
    TComponent Form(nullptr);
    // Connected stands before the params here. Connecting at that line would have no path yet, so
    // the connection has to wait until the component is loaded.
    ReadComponentText(&Form, "object F: TComponent\n"
                             "  object Geo: TDatabase\n"
                             "    DatabaseName = 'geo'\n"
                             "    Connected = True\n"
                             "    Params.Strings = (\n"
                             "      'PATH=" + Db.Path() + "')\n"
                             "  end\n"
                             "end\n");
    auto* Geo = static_cast<TDatabase*>(Form.FindComponent("Geo"));
    EXPECT_TRUE(Geo->Connected());
    EXPECT_EQ(Geo->Path(), Db.Path());
}

TEST_F(DataFormFile, AnUnknownQueryParameterIsRefused) {
    TComponent Form(nullptr);
    const AnsiString Text =
        "object F: TComponent\n"
        "  object Q: TQuery\n"
        "    SQL.Strings = (\n"
        "      'select * from city where id = :id')\n"
        "    Params = <\n"
        "      item\n"
        "        Name = 'code'\n"
        "      end>\n"
        "  end\n"
        "end\n";
    try {
        ReadComponentText(&Form, Text);
        FAIL() << "read without error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Line, 5) << E.Message;
        EXPECT_NE(E.Message.find("code"), AnsiString::npos) << E.Message;
    }
    EXPECT_EQ(Form.ComponentCount(), 0);
}

// A form whose dataset handler frees a component of the form, or the form itself.
class TDroppingForm : public TForm {
public:
    explicit TDroppingForm(TComponent* AOwner) : TForm(AOwner) {
        // A form file holds a handler as a name. Publishing the method under that name and event
        // type lets the reader bind "AfterOpen = DropStreets".
        PublishMethod("DropStreets", "TDataSetNotifyEvent", TDataSetNotifyEvent(this, &TDroppingForm::DropStreets));
        PublishMethod("DropForm", "TDataSetNotifyEvent", TDataSetNotifyEvent(this, &TDroppingForm::DropForm));
    }
    void DropStreets(TDataSet*) { delete FindComponent("Streets"); }
    // Works just for a form made with new, and nothing may touch the form afterwards.
    void DropForm(TDataSet*) { delete this; }
};

// Countries stands first, so its AfterOpen runs while Streets is read but still waiting to be
// opened.
AnsiString DroppingText(const AnsiString& Path, const char* Handler) {
    return "object F: TForm\n"
           "  object Countries: TTable\n"
           "    DatabaseName = '" + Path + "'\n"
           "    TableName = 'country'\n"
           "    Active = True\n"
           "    AfterOpen = " + Handler + "\n"
           "  end\n"
           "  object Streets: TTable\n"
           "    DatabaseName = '" + Path + "'\n"
           "    TableName = 'street'\n"
           "    Active = True\n"
           "  end\n"
           "end\n";
}

TEST_F(DataFormFile, RegressionAHandlerFreeingAComponentWhileTheFormLoadsIsNotFreedAgain) {
    TDroppingForm Form(nullptr);
    ReadComponentText(&Form, DroppingText(Db.Path(), "DropStreets"));
    EXPECT_EQ(Form.FindComponent("Streets"), nullptr);
    EXPECT_TRUE(static_cast<TDataSet*>(Form.FindComponent("Countries"))->Active());

    // Loading fails after the handler ran: what it freed is not freed again.
    TDroppingForm Failing(nullptr);
    AnsiString Text = DroppingText(Db.Path(), "DropStreets");
    // The last "end" closes the form, so the new table goes in after the other two and its failure
    // comes after the handler has run.
    Text.insert(Text.rfind("end\n"), "  object Broken: TTable\n    DatabaseName = '" + Db.Path() +
                                          "'\n    TableName = 'nowhere'\n    Active = True\n  end\n");
    EXPECT_THROW(ReadComponentText(&Failing, Text), EReadError);
    EXPECT_EQ(Failing.ComponentCount(), 0);
}

TEST_F(DataFormFile, RegressionAHandlerFreeingTheFormWhileItLoadsEndsTheRead) {
    // On the heap, as the handler deletes it. The test neither uses nor deletes the pointer after
    // the read.
    TDroppingForm* Form = new TDroppingForm(nullptr);
    try {
        ReadComponentText(Form, DroppingText(Db.Path(), "DropForm"));
        FAIL() << "read without error";
    } catch (const EReadError& E) {
        EXPECT_NE(E.Message.find("destroyed while it was loaded"), AnsiString::npos) << E.Message;
    }
}

}  // namespace
