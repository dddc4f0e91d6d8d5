// The accounts from the command line, called as the program calls them, over a scratch root.
#include "server/commands/UserCommands.h"

#include "TestStores.h"
#include "base/Log.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Entries.h"
#include "catalogue/Folders.h"
#include "store/DataSet.h"
#include "store/DatabaseLocation.h"
#include "store/DavStatements.h"
#include "store/Password.h"
#include "store/Schema.h"
#include "store/Statements.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <functional>
#include <optional>

namespace server {
namespace {

namespace fs = std::filesystem;

// Accounts Ann (two uploads and a video-on-demand entry) and Bob (one upload), their stored
// copies in files/, and the password every command is given.
class UserCommandsTest : public testing_support::StoreTest {
 protected:
  // The members are initialised before this body runs, so the store is already open with its
  // schema.
  UserCommandsTest() {
    for (const char* name : {"Ann", "Bob"})
      database_->execute(store::sql::kAddAccount, {name, "old"});  // an older clear form
    // The owner is spelled differently on purpose: entries belong to an account by the case-folded
    // key, whatever the spelling in FOwner. Keys are given in this order, so owners() starts as
    // ANN, ann, bob, Ann.
    addUpload("ANN", "doc", "1.txt", "100");
    addUpload("ann", "pic", "2.png", "20");
    addUpload("bob", "doc", "3.txt", "3");
    // This entry has neither a stored name nor a size. It counts as one of Ann's three entries but
    // adds no bytes and no stored file.
    database_->execute(
        "INSERT INTO tbFile (FTitleName, FTitleKey, FPlayURL, FType, FTypeKey, FOwner, FOwnerKey) "
        "VALUES ('v', 'v', 'mms://h/v', 'video', 'video', 'Ann', 'ann')");
  }
  ~UserCommandsTest() override {
    // The store is closed before its folder is removed, and before postgres_, which is destroyed
    // only after this body.
    database_.reset();
    fs::remove_all(root_);
  }

  void addUpload(const std::string& owner, const std::string& type, const std::string& stored,
                 const std::string& size) {
    // The stored name serves as title too. The owner is kept as given in FOwner and case-folded in
    // FOwnerKey, and the file written below has exactly the number of bytes the entry claims.
    database_->execute(
        "INSERT INTO tbFile (FTitleName, FTitleKey, FResName, FSize, FType, FTypeKey, FOwner, "
        "FOwnerKey) VALUES (?1, casefold(?1), ?1, ?2, ?3, casefold(?3), ?4, casefold(?4))",
        {stored, size, type, owner});
    fs::create_directories(files() / type);
    std::ofstream(files() / type / stored) << std::string(std::stoul(size), 'x');
  }
  fs::path files() const { return root_ / "files"; }
  std::vector<std::string> owners() {
    std::vector<std::string> out;
    // Ordered by key, so a changed owner shows at the position of its entry.
    for (const auto& row : database_->query("SELECT FOwner FROM tbFile ORDER BY FID").rows)
      out.push_back(row[0].asText());
    return out;
  }
  std::string storedPassword(const std::string& name) {
    auto rows = database_->query(store::sql::kAccountsByName, {name}).rows;
    // An unknown account gives an empty string, which lets a test show that a name is no longer
    // held.
    return rows.empty() ? std::string() : rows[0][1].asText();
  }
  // Returns a source that gives the password only when it is called and counts that call in
  // asked_, so a test can tell whether a command got as far as asking.
  PasswordSource password(const std::string& given) {
    return [this, given] {
      ++asked_;
      return given;
    };
  }

  // Static because it runs while the members are being initialised; it needs nothing from the
  // object.
  static fs::path scratchRoot() {
    std::string pattern = (fs::temp_directory_path() / "nd_users_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    return pattern;
  }
  // A PostgreSQL store that cannot be reached gets a file, for a test skipped before it runs.
  fs::path makeStore() {
    if (GetParam() == testing_support::StoreEngine::Postgres &&
        !testing_support::storeUnavailable(GetParam())) {
      // The test database is kept in postgres_, so it lives as long as the fixture and not just
      // for this call.
      return postgres_.emplace().uri();
    }
    store::createSchema(root_ / "db.sqlite3");
    return root_ / "db.sqlite3";
  }

  // The order of these members matters: makeStore() uses root_ and fills postgres_, so both must
  // be constructed before database_, and commands_ needs the open database.
  fs::path root_ = scratchRoot();
  std::optional<testing_support::PostgresTestDatabase> postgres_;
  std::unique_ptr<store::Database> database_ = store::openStore(makeStore());
  UserCommands commands_{*database_, files()};
  int asked_ = 0;
};

TEST_P(UserCommandsTest, ListsEveryAccountWithItsEntriesAndBytes) {
  // An account without entries must still be listed, with zeros. Ann's 120 bytes are 100 and 20
  // from her two uploads.
  database_->execute(store::sql::kAddAccount, {"carl", "x"});
  EXPECT_EQ(commands_.list(),
            (std::vector<AccountSummary>{{"Ann", 3, 120}, {"Bob", 1, 3}, {"carl", 0, 0}}));
}

// An imported catalogue may hold sizes that are no byte count; both engines count them as 0.
TEST_P(UserCommandsTest, SizesThatAreNotWholeNumbersCountAsNoBytes) {
  // Seven odd sizes raise Bob's entries from 1 to 8 while his bytes stay at 3. Values such as '12
  // MB' and ' 7' matter most, since a plain SQLite cast would read a number out of them.
  for (const char* size : {"", "n/a", "12 MB", "-5", "1.5", " 7", "0x10"}) {
    database_->execute(
        "INSERT INTO tbFile (FTitleName, FTitleKey, FResName, FSize, FType, FTypeKey, FOwner, "
        "FOwnerKey) VALUES ('odd', 'odd', 'odd', ?, 'doc', 'doc', 'bob', 'bob')",
        {std::string(size)});
  }
  EXPECT_EQ(commands_.list(), (std::vector<AccountSummary>{{"Ann", 3, 120}, {"Bob", 8, 3}}));
}

TEST_P(UserCommandsTest, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    const char* what;
    // Held as a function so that the command runs inside the try block below, not while the table
    // is being built.
    std::function<std::string()> command;
    const char* message;
  };
  const Case cases[] = {
      {"add a taken name in another case", [&] { return commands_.add("aNN", password("p")); },
       "the name aNN is taken by the account Ann (names compare without regard to case)"},
      {"add an empty name", [&] { return commands_.add("", password("p")); },
       "an account name cannot be empty"},
      {"add 11 characters", [&] { return commands_.add("网络硬盘网络硬盘网络硬", password("p")); },
       "the name 网络硬盘网络硬盘网络硬 has 11 characters, more than 10"},
      {"add a zero-width space", [&] { return commands_.add("a\u200bb", password("p")); },
       "the name holds a control character or an invisible one"},
      {"add a control character", [&] { return commands_.add("a\tb", password("p")); },
       "the name holds a control character or an invisible one"},
      {"passwd of nobody", [&] { return commands_.passwd("carl", password("p")); },
       "no account is named carl"},
      {"delete an owner of entries", [&] { return commands_.remove("ann", {}); },
       "the account Ann owns 3 entries; give --reassign OTHER to pass them to another account, "
       "or --delete-files to delete them with their stored files"},
      {"delete nobody", [&] { return commands_.remove("carl", {}); }, "no account is named carl"},
      {"reassign to nobody",
       [&] {
         // The options are the heir's name, if any, and whether to delete the stored files. The
         // heir must be an existing account.
         return commands_.remove("ann", {"carl", false});
       },
       "no account is named carl"},
      {"reassign to itself",
       [&] {
         // The heir is compared as an account, not as typed text, so ANN is recognised as Ann
         // herself.
         return commands_.remove("ann", {"ANN", false});
       },
       "the entries of Ann cannot pass to Ann itself"},
      {"reassign and delete files",
       [&] {
         // Both choices are valid on their own here, as Bob exists; only the combination is
         // refused.
         return commands_.remove("ann", {"bob", true});
       },
       "give either --reassign or --delete-files, not both"},
      {"rename to a taken name", [&] { return commands_.rename("ann", "BOB"); },
       "the name BOB is taken by the account Bob (names compare without regard to case)"},
      {"rename to 11 characters", [&] { return commands_.rename("ann", "abcdefghijk"); },
       "the name abcdefghijk has 11 characters, more than 10"},
      {"rename nobody", [&] { return commands_.rename("carl", "dora"); },
       "no account is named carl"},
  };
  // Taken once before all the cases: a refused command that changed something would show in the
  // comparison after the loop.
  const auto accounts = commands_.list();
  const auto entries = owners();
  for (const Case& c : cases) {
    try {
      c.command();
      // Reports the command that went through and goes on, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": done";
    } catch (const UserCommandError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.what;
    }
  }
  // The refusals of add and passwd above must therefore come before the password source is called;
  // nobody types a password for a command that cannot succeed.
  EXPECT_EQ(asked_, 0) << "no password is asked for a command refused beforehand";
  EXPECT_EQ(commands_.list(), accounts);
  EXPECT_EQ(owners(), entries);
  EXPECT_TRUE(fs::exists(files() / "doc" / "1.txt"));
}

TEST_P(UserCommandsTest, AddedAccountsAndNewPasswordsSignIn) {
  EXPECT_EQ(commands_.add("Émile", password("s3cret")), "added the account Émile");
  // Looking the account up as ÉMILE and émile shows that case folding reaches beyond ASCII.
  EXPECT_TRUE(store::CheckPassword("s3cret", storedPassword("ÉMILE")));
  EXPECT_TRUE(store::isHashedForm(storedPassword("émile")));
  // Ten characters are exactly the longest name allowed, though they take 30 bytes in UTF-8.
  // Without a minimum given to the commands, an empty password is accepted.
  EXPECT_EQ(commands_.add("网络硬盘网络硬盘网络", password("")),
            "added the account 网络硬盘网络硬盘网络");

  // The answer names the account as it is stored, Ann, not as it was typed.
  EXPECT_EQ(commands_.passwd("ANN", password("new")), "set the password of Ann");
  EXPECT_TRUE(store::CheckPassword("new", storedPassword("ann")));
  EXPECT_FALSE(store::CheckPassword("old", storedPassword("ann")));
  // Bob started with the same password as Ann, so this shows that only her account was touched.
  EXPECT_TRUE(store::CheckPassword("old", storedPassword("bob")));
}

// The minimum counts characters, not bytes, and is told once the password has been read.
TEST_P(UserCommandsTest, PasswordsShorterThanTheMinimumChangeNothing) {
  // A second set of commands over the same store, with a minimum of 4 characters; commands_ can
  // still be used to look at the result.
  UserCommands strict(*database_, files(), 4);
  const auto accounts = commands_.list();
  const std::string annBefore = storedPassword("ann");
  // The last case is one character but three bytes in UTF-8, so the message shows which of the two
  // was counted.
  const struct {
    const char* what;
    std::function<std::string()> command;
    const char* message;
  } cases[] = {
      {"add", [&] { return strict.add("carl", password("abc")); },
       "the password has 3 characters, fewer than 4; nothing was changed"},
      {"add, empty", [&] { return strict.add("carl", password("")); },
       "the password has 0 characters, fewer than 4; nothing was changed"},
      {"passwd", [&] { return strict.passwd("ann", password("密")); },
       "the password has 1 character, fewer than 4; nothing was changed"},
  };
  for (const auto& c : cases) {
    try {
      c.command();
      ADD_FAILURE() << c.what << ": done";
    } catch (const UserCommandError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.what;
    }
  }
  EXPECT_EQ(commands_.list(), accounts);
  EXPECT_EQ(storedPassword("ann"), annBefore);

  // Exactly four characters are enough. The refused attempts to add carl left no account behind,
  // or this name would be taken.
  EXPECT_EQ(strict.add("carl", password("网络硬盘")), "added the account carl");
  EXPECT_TRUE(store::CheckPassword("网络硬盘", storedPassword("carl")));
  EXPECT_EQ(strict.passwd("ann", password("abcd")), "set the password of Ann");
  EXPECT_TRUE(store::CheckPassword("abcd", storedPassword("ann")));
}

TEST_P(UserCommandsTest, DeleteReassignsOrDeletesTheEntries) {
  // The heir is typed as BOB, but the entries get the stored spelling Bob. The third entry was his
  // already and keeps its own spelling, bob.
  EXPECT_EQ(commands_.remove("ann", {"BOB", false}),
            "deleted the account Ann; its 3 entries now belong to Bob");
  EXPECT_EQ(owners(), (std::vector<std::string>{"Bob", "Bob", "bob", "Bob"}));
  EXPECT_TRUE(fs::exists(files() / "doc" / "1.txt"));

  // Bob now has his own entry and Ann's three. The video-on-demand entry has no stored file, so 4
  // entries make only 3 files.
  EXPECT_EQ(commands_.remove("bob", {std::nullopt, true}),
            "deleted the account Bob with its 4 entries and 3 of 3 stored files");
  EXPECT_EQ(owners(), std::vector<std::string>{});
  EXPECT_TRUE(commands_.list().empty());
  EXPECT_FALSE(fs::exists(files() / "doc" / "1.txt"));
  EXPECT_FALSE(fs::exists(files() / "pic" / "2.png"));
  EXPECT_TRUE(fs::exists(files() / "doc")) << "the category folders stay";
}

TEST_P(UserCommandsTest, DeletingFilesKeepsThoseOfOthersAndAnAccountWithoutEntriesGoes) {
  // Of Ann's two stored files only 1.txt is left to remove, which gives 1 of 2; the entry of the
  // missing one is deleted all the same.
  fs::remove(files() / "pic" / "2.png");  // already gone: no reason to stop
  EXPECT_EQ(commands_.remove("Ann", {std::nullopt, true}),
            "deleted the account Ann with its 3 entries and 1 of 2 stored files");
  EXPECT_EQ(owners(), std::vector<std::string>{"bob"});
  EXPECT_TRUE(fs::exists(files() / "doc" / "3.txt"));
  database_->execute(store::sql::kAddAccount, {"carl", "x"});
  // With no entries to decide about, neither option is needed.
  EXPECT_EQ(commands_.remove("CARL", {}), "deleted the account carl");
}

TEST_P(UserCommandsTest, RenameMovesTheEntriesAndMayChangeOnlyTheCase) {
  EXPECT_EQ(commands_.rename("ann", "Anna"), "renamed the account Ann to Anna, with its 3 entries");
  // All of Ann's entries take the new spelling, whichever one they had before; Bob's is left
  // alone.
  EXPECT_EQ(owners(), (std::vector<std::string>{"Anna", "Anna", "bob", "Anna"}));
  EXPECT_TRUE(store::CheckPassword("old", storedPassword("ANNA")));
  // Empty because no account answers to the old name any more; the password went along to Anna.
  EXPECT_EQ(storedPassword("ann"), "");
  store::DataSet list(*database_);
  // The list is asked for by owner, so finding 1.txt shows that the owner's key was changed along
  // with the visible name.
  list.open(catalogue::ownList("doc", "anna"));
  EXPECT_EQ(list.recordCount(), 1u);

  // BOB and bob fold to the same key, so the test for a taken name must not count the account
  // being renamed.
  EXPECT_EQ(commands_.rename("BOB", "bob"), "renamed the account Bob to bob, with its 1 entry");
  EXPECT_EQ(commands_.list(), (std::vector<AccountSummary>{{"Anna", 3, 120}, {"bob", 1, 3}}));
}

// Folders group an account's entries for WebDAV: they follow a rename and go with the account.
TEST_P(UserCommandsTest, FoldersFollowARenameAndGoWithTheirAccount) {
  // Makes a folder in the doc category and returns its key; parent 0 puts it directly in the
  // category.
  const auto folder = [&](const char* owner, std::int64_t parent, const char* name) {
    return catalogue::addFolder(*database_, owner, "doc", parent, name, "2027-01-02 10:00:00");
  };
  const std::int64_t plans = folder("Ann", 0, "plans");
  const std::int64_t inner = folder("Ann", plans, "inner");
  folder("Bob", 0, "plans");
  // Puts one entry two levels down and gives that folder a WebDAV property, so the test can follow
  // both through the rename and the deletion.
  database_->execute("UPDATE tbFile SET FFolderID = ? WHERE FResName = '1.txt'", {inner});
  database_->execute(store::sql::kSetDavProperty, {0, inner, "urn:x", "colour", "<c/>"});

  EXPECT_EQ(commands_.rename("ann", "Anna"), "renamed the account Ann to Anna, with its 3 entries");
  EXPECT_EQ(catalogue::folderByKey(*database_, inner).value().owner, "Anna");
  EXPECT_EQ(catalogue::entriesIn(*database_, "anna", "doc", inner).size(), 1u);

  // Folders left by a name no account holds stand in the way of a rename to that name.
  folder("zed", 0, "PLANS");
  try {
    // No account is named Zed, so the name itself is free. The rename fails on the folders: plans
    // and PLANS are the same name when case is ignored, and both lie directly in doc.
    commands_.rename("anna", "Zed");
    ADD_FAILURE() << "renamed";
  } catch (const UserCommandError& error) {
    EXPECT_EQ(std::string(error.what()),
              "folders of Anna and folders of the name Zed have the same names in one place; "
              "nothing was changed");
  }
  // Neither entries nor folders may keep a part of the failed rename: all still belong to Anna.
  EXPECT_EQ(owners(), (std::vector<std::string>{"Anna", "Anna", "bob", "Anna"}));
  EXPECT_EQ(catalogue::folderByKey(*database_, plans).value().owner, "Anna");

  // Entries passed on lie in their categories themselves; the heir's folders stay.
  EXPECT_EQ(commands_.remove("anna", {"bob", false}),
            "deleted the account Anna and its 2 folders; its 3 entries now belong to Bob");
  EXPECT_FALSE(catalogue::folderByKey(*database_, plans));
  EXPECT_FALSE(catalogue::folderByKey(*database_, inner));
  // These are Bob's own 3.txt and Ann's 1.txt, which lay in the deleted folder inner and now lies
  // directly in doc. Her other two entries are in other categories.
  EXPECT_EQ(catalogue::entriesIn(*database_, "bob", "doc", 0).size(), 2u);
  EXPECT_EQ(catalogue::foldersIn(*database_, "bob", "doc", 0).size(), 1u);
  // The property was attached to inner and must not outlive it.
  EXPECT_EQ(database_->query("SELECT count(*) FROM tbDavProperty").rows.at(0).at(0),
            store::Value(0));

  // Placed inside Bob's own plans, so deleting his account has to remove a folder together with
  // the one in it.
  folder("bob", catalogue::foldersIn(*database_, "bob", "doc", 0).at(0).id, "deeper");
  EXPECT_EQ(commands_.remove("bob", {std::nullopt, true}),
            "deleted the account Bob and its 2 folders with its 4 entries and 3 of 3 stored files");
  // The folder left under the name zed belongs to neither deleted account and stays.
  EXPECT_EQ(database_->query("SELECT count(*) FROM tbFolder").rows.at(0).at(0), store::Value(1))
      << "zed's";
}

// Each change is told in the server's log format, with what changed and no password; a refused
// one is not.
TEST_P(UserCommandsTest, EachChangeIsLoggedWithWhatChanged) {
  std::vector<std::string> lines;
  // Each line is cut to start at level=, which drops whatever comes before it. A line without that
  // text is kept whole, as npos + 1 is 0, and would fail the comparison below.
  base::LogCapture capture(
      [&](const std::string& line) { lines.push_back(line.substr(line.find(" level=") + 1)); });
  commands_.add("carl", password("c4rl-pass"));
  // The name is taken by carl, so this throws and must leave no line in the log.
  EXPECT_THROW(commands_.add("CARL", password("other")), UserCommandError);
  commands_.passwd("ANN", password("n3w-pass"));
  commands_.rename("carl", "Carla");
  commands_.remove("ann", {"bob", false});
  // Bob has four entries by now, three of them Ann's, so the counts in the log depend on the order
  // of these commands.
  commands_.remove("bob", {std::nullopt, true});
  commands_.remove("carla", {});
  // The whole lines are compared, so a password in one of them, or a line for the refused command,
  // would fail the test.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "level=info event=user_added user=carl",
                       "level=info event=password_set user=Ann",
                       "level=info event=user_renamed user=carl to=Carla entries=0",
                       "level=info event=user_deleted user=Ann entries=3 reassigned_to=Bob",
                       "level=info event=user_deleted user=Bob entries=4 files_removed=3",
                       "level=info event=user_deleted user=Carla entries=0",
                   }));
}

// Runs each TEST_P above once for every store engine, with the engine's name in the name of the
// test.
INSTANTIATE_TEST_SUITE_P(BothStores, UserCommandsTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace server
