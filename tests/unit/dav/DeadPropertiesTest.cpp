// The dead properties in the store, on each store: one resource's, a whole place's in one query,
// a PROPPATCH applied all or nothing, and a COPY's.
#include "dav/DeadProperties.h"

#include "DavStoreTest.h"

namespace dav {
namespace {

using Set = PropertyUpdate::Action;

// An empty lang stands for a property without a language, which is what property() below expects
// by default too.
PropertyUpdate set(const char* space, const char* local, const char* value, const char* lang = "") {
  return {.action = Set::Set, .name = {space, local}, .value = value, .lang = lang};
}
PropertyUpdate remove(const char* space, const char* local) {
  return {.action = Set::Remove, .name = {space, local}, .value = {}, .lang = {}};
}
DeadProperty property(const char* space, const char* local, const char* value,
                      const char* lang = "") {
  return {.name = {space, local}, .value = value, .lang = lang};
}

class DeadPropertiesTest : public DavStoreTest {
 protected:
  // Builds a new DeadProperties over the same connection at each call, so what a test reads back
  // comes from the store and not from an object's memory. The reference is good only until the
  // next call.
  DeadProperties& properties() { return properties_.emplace(*database_); }
  // Makes the store refuse to set a property of that name, as it may refuse any statement.
  void refuseName(const std::string& name) {
    // Each engine needs its own trigger: SQLite raises the error in the trigger's body, PostgreSQL
    // needs a function for it. A trigger takes no bound parameters, so the name is pasted into the
    // SQL and must hold no quote. The trigger stays until the test's store is removed.
    if (GetParam() == testing_support::StoreEngine::Sqlite) {
      database_->execute("CREATE TRIGGER refuse BEFORE INSERT ON tbDavProperty WHEN NEW.FName = '" +
                         name + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
      return;
    }
    database_->execute(
        "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.FName = '" +
        name + "' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$");
    database_->execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON tbDavProperty FOR EACH ROW "
        "EXECUTE FUNCTION refuse()");
  }
  std::optional<DeadProperties> properties_;
};

TEST_P(DeadPropertiesTest, AnUpdateIsAppliedInOrderWithItsLanguageOrNotAtAll) {
  const auto entry = ResourceKey::entry(addEntry("ann", "doc", "a.txt"));
  // The order matters: "colour" is set twice and the later "blue" must win. Removing a property
  // that is not there is no error, and an empty value is still a property, not a missing one.
  const std::vector<PropertyUpdate> first = {
      set("urn:x", "colour", "red"),
      set("urn:x", "note", "<x:b xmlns:x=\"urn:x\">été</x:b>\nline", "fr-CA"),
      set("", "plain", ""),
      set("urn:x", "colour", "blue"),
      remove("urn:x", "absent"),
  };
  properties().apply(entry, first);
  // The list comes back sorted by namespace and then by local name, not in the order of the
  // update: "" before "urn:x", "colour" before "note".
  const std::vector<DeadProperty> expected = {
      property("", "plain", ""),
      property("urn:x", "colour", "blue"),
      property("urn:x", "note", "<x:b xmlns:x=\"urn:x\">été</x:b>\nline", "fr-CA"),
  };
  EXPECT_EQ(properties().of(entry), expected);

  // A resource that is not there refuses its update.
  const auto gone = ResourceKey::entry(entry.entryId + 100);
  EXPECT_THROW(properties().apply(gone, first), store::StoreError);
  EXPECT_TRUE(properties().of(gone).empty());
  // An update the store refuses undoes those before it.
  refuseName("refused");
  // The first two steps succeed by themselves and the third hits the trigger. Finding the old list
  // unchanged afterwards shows that both the removal of "colour" and the new "later" were rolled
  // back.
  const std::vector<PropertyUpdate> broken = {remove("urn:x", "colour"), set("urn:x", "later", "v"),
                                              set("urn:x", "refused", "v")};
  EXPECT_THROW(properties().apply(entry, broken), store::StoreError);
  EXPECT_EQ(properties().of(entry), expected);

  // A live property changed beside them is part of the same transaction.
  auto share = [&](int shared) {
    database_->execute("UPDATE tbFile SET FIsShare = ? WHERE FID = ?", {shared, entry.entryId});
  };
  auto sharedNow = [&] {
    return database_->query("SELECT FIsShare FROM tbFile WHERE FID = ?", {entry.entryId})
        .rows.at(0)
        .at(0)
        .asInt();
  };
  const std::vector<PropertyUpdate> tagged = {set("urn:x", "tag", "t")};
  // The callback changes the row first and throws afterwards. Its exception reaches the caller as
  // it was thrown, and both the tag and FIsShare are back at their old values, which holds only if
  // the callback runs inside the update's transaction.
  EXPECT_THROW(properties().apply(entry, tagged,
                                  [&] {
                                    share(1);
                                    throw std::runtime_error("not the owner");
                                  }),
               std::runtime_error);
  EXPECT_EQ(properties().of(entry), expected);
  EXPECT_EQ(sharedNow(), 0);

  const std::vector<PropertyUpdate> second = {remove("urn:x", "colour"),
                                              set("urn:x", "note", "plain now")};
  // The same callback without the throw: the share flag and the property changes are now committed
  // together.
  properties().apply(entry, second, [&] { share(1); });
  EXPECT_EQ(sharedNow(), 1);
  EXPECT_EQ(properties().of(entry),
            (std::vector<DeadProperty>{property("", "plain", ""),
                                       property("urn:x", "note", "plain now")}));
}

TEST_P(DeadPropertiesTest, APlaceGivesThePropertiesOfWhatLiesDirectlyInIt) {
  // Owners are spelled "Ann", "ann" and "ANN" on purpose: the place queries below must match owner
  // and category without regard to case.
  const auto plans = addFolder("Ann", "doc", 0, "plans");
  const auto inner = addFolder("ann", "doc", plans, "inner");
  // Each of these entries is there to be found by one query or left out by another: deeper in the
  // tree, in another category, of another owner, not shared, or without properties.
  const auto top = addEntry("ann", "doc", "top.txt", 0, true);
  const auto inPlans = addEntry("ANN", "doc", "in.txt", plans, true);
  const auto deeper = addEntry("ann", "doc", "deep.txt", inner);
  const auto music = addEntry("ann", "music", "song.mp3", 0, true);
  const auto bobs = addEntry("bob", "doc", "b.txt", 0, true);
  const auto bare = addEntry("ann", "doc", "bare.txt");
  auto tag = [&](ResourceKey resource, const char* value) {
    // Both properties carry the same value, so a list mixed up between two resources shows.
    const std::vector<PropertyUpdate> updates = {set("urn:x", "tag", value, "en"),
                                                 set("DAV:", "x", value)};
    properties().apply(resource, updates);
  };
  tag(ResourceKey::folder(plans), "plans");
  tag(ResourceKey::folder(inner), "inner");
  for (auto entry : {top, inPlans, deeper, music, bobs}) {
    tag(ResourceKey::entry(entry), std::to_string(entry).c_str());
  }
  // Reduces each resource's list to its one value after checking the list. "DAV:" sorts before
  // "urn:x", so the first item is the "x" property and the second must be the tag with the same
  // value and its language.
  auto tagsOf = [](const PropertiesByResource& found) {
    std::map<ResourceKey, std::string> tags;
    for (const auto& [resource, list] : found) {
      EXPECT_EQ(list.size(), 2U);
      EXPECT_EQ(list.at(1), property("urn:x", "tag", list.at(0).value.c_str(), "en"));
      tags[resource] = list.at(0).value;
    }
    return tags;
  };
  // Folder 0 is the top of the category. Only what lies directly there is found: the file inside
  // plans and the folder inner are left out, as are the music file and Bob's.
  EXPECT_EQ(tagsOf(properties().inPlace("ANN", "DOC", 0)),
            (std::map<ResourceKey, std::string>{{ResourceKey::entry(top), std::to_string(top)},
                                                {ResourceKey::folder(plans), "plans"}}));
  EXPECT_EQ(
      tagsOf(properties().inPlace("ann", "doc", plans)),
      (std::map<ResourceKey, std::string>{{ResourceKey::entry(inPlans), std::to_string(inPlans)},
                                          {ResourceKey::folder(inner), "inner"}}));
  // The shared query takes entries from whatever folder they lie in, so the one inside plans
  // appears beside the top one. The unshared deep.txt and the folders do not.
  EXPECT_EQ(
      tagsOf(properties().ofShared("doc", "Ann")),
      (std::map<ResourceKey, std::string>{{ResourceKey::entry(top), std::to_string(top)},
                                          {ResourceKey::entry(inPlans), std::to_string(inPlans)}}));
  // A resource without properties has no key in the result, rather than a key with an empty list,
  // so a caller must look it up and not index blindly.
  EXPECT_EQ(properties().inPlace("ann", "doc", 0).count(ResourceKey::entry(bare)), 0U);
}

TEST_P(DeadPropertiesTest, ACopyReplacesTheTargetsPropertiesWithTheSources) {
  const auto source = ResourceKey::entry(addEntry("ann", "doc", "a.txt"));
  // Source and target are of different kinds, an entry and a folder, since the copy works on
  // resource keys and not on one table's ids.
  const auto target = ResourceKey::folder(addFolder("ann", "doc", 0, "copy"));
  const std::vector<PropertyUpdate> sourceUpdates = {set("urn:x", "a", "1", "de"),
                                                     set("urn:x", "b", "2")};
  // "b" is on both sides and must take the source's value; "c" is on the target alone and must
  // vanish. The target ends with a=1 in "de" and b=2.
  const std::vector<PropertyUpdate> targetUpdates = {set("urn:x", "b", "old"),
                                                     set("urn:x", "c", "old")};
  properties().apply(source, sourceUpdates);
  properties().apply(target, targetUpdates);
  properties().copy(source, target);
  EXPECT_EQ(properties().of(target), properties().of(source));
  EXPECT_EQ(properties().of(source).size(), 2U);

  // A missing target is refused, as in an update, while a missing source below simply has no
  // properties and empties the target.
  EXPECT_THROW(properties().copy(source, ResourceKey::entry(source.entryId + 100)),
               store::StoreError);
  properties().copy(ResourceKey::entry(source.entryId + 100), target);
  EXPECT_TRUE(properties().of(target).empty()) << "a source without properties leaves none";
}

INSTANTIATE_TEST_SUITE_P(BothStores, DeadPropertiesTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace dav
