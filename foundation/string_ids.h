#pragma once
// Numbers of the texts in the string file (data/dbstring). A range is given
// by its first and last number; entry k of a range is First + k.

namespace kv::sid {

// ---- Answer keys and answers ----
// Answer keys of the question whether to name an unknown item; also of moving all possessions.
inline constexpr int kNameItemKeys = 1;
// Answer keys of yes/no questions (Quit's save question, new database, tagged report).
inline constexpr int kYesNoKeys = 2;
// Answer keys of the save question asked before another database is opened.
inline constexpr int kSaveBeforeOpenKeys = 3;
// Its first character is the yes answer; the whole text is shown as the answer.
inline constexpr int kYesAnswer = 4;
// Its first character is the answer that stops creating a new database.
inline constexpr int kNoAnswer = 5;
// Its first character is the answer that cancels opening another database.
inline constexpr int kCancelAnswer = 6;
// Question whether to create the new database as entered.
inline constexpr int kCreateDatabaseQuestion = 7;
// State word: balanced save or status-window pause switched on.
inline constexpr int kStateOn = 8;
// State word: balanced save or status-window pause switched off.
inline constexpr int kStateOff = 9;

// ---- Messages, log and titles ----
// Label of the fatal-error box and prefix of every log line.
inline constexpr int kFatalLabel = 10;
// Last line of an import run and of the resource search results.
inline constexpr int kFinished = 12;
// Note shown while search matches go to the report instead of the screen.
inline constexpr int kWritingMatches = 13;
// Proximity field of a search form while proximity is off.
inline constexpr int kProximityOff = 14;
// Prompt-line indicator: report echo to the printer is on.
inline constexpr int kEchoIndicator = 15;
// Prompt-line indicator: a report file is open.
inline constexpr int kFileIndicator = 16;
// Question whether the new report file is tagged.
inline constexpr int kTaggedReportQuestion = 17;
// Name of the log file (no directory).
inline constexpr int kLogFileName = 19;
// Video standard of the importer's screen; "PAL" in any case gives 250 lines.
inline constexpr int kVideoStandard = 20;
// Title shown while no database is open; also passed when the text window opens.
inline constexpr int kNoDatabaseTitle = 21;

// ---- Form fields ----
// Shown by the possession editor for an empty list.
inline constexpr int kNoPossessions = 23;
// Display of a special number above 3000 in an item-or-special field.
inline constexpr int kSpecialNumberFormat = 24;
// Question whether to name an unknown item number.
inline constexpr int kNameItemQuestion = 25;
// Prompt for the new item's name.
inline constexpr int kNewItemNamePrompt = 26;
// Message when no item name was typed.
inline constexpr int kNoNameGiven = 27;
// Note printed before a dialog waits for any key.
inline constexpr int kPressAKey = 28;
// Display of an object field whose name pattern matched nothing.
inline constexpr int kNoMatch = 29;

// ---- Possession editor ----
// Prompt line of the possession editor's delete mode.
inline constexpr int kPossessionDeletePrompt = 30;
// The chosen destination has no room for possessions.
inline constexpr int kPossessionTargetFull = 31;
// Question whether to move every possession to the destination (its name).
inline constexpr int kPossessionMoveAllQuestion = 32;
// Prompt line of the transfer mode (destination's name).
inline constexpr int kPossessionMovePrompt = 33;
// Value of the importer's backup field when on.
inline constexpr int kYesValue = 34;
// Value of the importer's backup field when off.
inline constexpr int kNoValue = 35;

// ---- Databases ----
// Question whether to save the open database first.
inline constexpr int kSaveOpenDatabaseQuestion = 36;
// New database: map width.
inline constexpr int kMapWidthPrompt = 37;
// New database: map height.
inline constexpr int kMapHeightPrompt = 38;
// New database: number of player positions.
inline constexpr int kPositionsPrompt = 39;
// New database: title.
inline constexpr int kTitlePrompt = 40;
// New database: item list file name.
inline constexpr int kItemFilePrompt = 41;
// Name under which a new database is saved.
inline constexpr int kSaveAsPrompt = 42;
// Name of the database to open.
inline constexpr int kOpenNamePrompt = 43;
// Shown while the database is saved.
inline constexpr int kSavingMessage = 44;

// ---- Map view, terrain and province editors ----
// Go-to command: column.
inline constexpr int kGotoColumnPrompt = 45;
// Go-to command: row.
inline constexpr int kGotoRowPrompt = 46;
// Terrain editor: name.
inline constexpr int kTerrainNamePrompt = 47;
// Terrain editor: symbol (shown before the current one).
inline constexpr int kTerrainSymbolPrompt = 48;
// Terrain editor: movement cost.
inline constexpr int kTerrainCostPrompt = 49;
// Terrain table heading over the names.
inline constexpr int kTerrainNameHeading = 50;
// Terrain table heading over the symbols.
inline constexpr int kTerrainSymbolHeading = 51;
// Terrain table heading over the icons.
inline constexpr int kTerrainIconHeading = 52;
// Terrain table heading over the costs.
inline constexpr int kTerrainCostHeading = 53;
// Province editor heading (1-based column and row).
inline constexpr int kProvinceHeadingFormat = 54;
// Province editor resources box: fertility.
inline constexpr int kProvinceFertilityFormat = 55;
// Province editor resources box: cleared land.
inline constexpr int kProvinceClearedFormat = 56;
// Province editor resources box: lumber.
inline constexpr int kProvinceLumberFormat = 57;
// Province editor stone box: stone.
inline constexpr int kProvinceStoneFormat = 58;
// Province editor stone box: iron.
inline constexpr int kProvinceIronFormat = 59;
// Province editor stone box: extra value.
inline constexpr int kProvinceExtraFormat = 60;
// Province editor: fertility.
inline constexpr int kFertilityPrompt = 61;
// Province editor: cleared land.
inline constexpr int kClearedPrompt = 62;
// Province editor: lumber.
inline constexpr int kLumberPrompt = 63;
// Province editor: stone.
inline constexpr int kStonePrompt = 64;
// Province editor: iron.
inline constexpr int kIronPrompt = 65;
// Province editor: extra value.
inline constexpr int kExtraValuePrompt = 66;
// Herd dialog: herd number.
inline constexpr int kHerdNumberPrompt = 67;
// Herd dialog: animal item.
inline constexpr int kHerdAnimalPrompt = 68;
// Herd dialog: head count.
inline constexpr int kHerdSizePrompt = 69;
// Amount of a possession or special resource.
inline constexpr int kAmountPrompt = 71;
// Item of a possession.
inline constexpr int kItemPrompt = 72;
// Type of a special resource.
inline constexpr int kResourceTypePrompt = 73;
// Title of the road direction group.
inline constexpr int kRoadTitle = 74;
// Title of the river direction group.
inline constexpr int kRiverTitle = 75;
// Title of the barrier direction group.
inline constexpr int kBarrierTitle = 76;
// Put before the terrain name of a coastal province in the list panel.
inline constexpr int kCoastalWord = 77;
// List panel: fertility.
inline constexpr int kPanelFertilityFormat = 78;
// List panel: cleared land and lumber.
inline constexpr int kPanelClearedLumberFormat = 79;
// List panel: stone and iron.
inline constexpr int kPanelStoneIronFormat = 80;
// List panel: extra value, after the fertility.
inline constexpr int kPanelExtraFormat = 81;
// Title handed over when the item pick list opens its text window.
inline constexpr int kItemPickTitle = 82;
// Balanced save toggle message (state word).
inline constexpr int kBalancedSaveFormat = 83;

// ---- Search ----
// Title of the resource search form.
inline constexpr int kResourceSearchTitle = 84;
// First line of the resource results (resource name).
inline constexpr int kResourceResultsFormat = 85;
// Resource found in a province (amount, column, row).
inline constexpr int kResourceProvinceFormat = 86;
// Heading of characters holding the resource.
inline constexpr int kHeldByCharacters = 87;
// Heading of forces holding the resource.
inline constexpr int kHeldByForces = 88;
// Heading of marketplaces holding the resource.
inline constexpr int kHeldByMarkets = 89;
// Heading of guilds holding the resource.
inline constexpr int kHeldByGuilds = 90;
// A character holding the resource (name, amount).
inline constexpr int kCharacterHoldsFormat = 91;
// A force, guild or marketplace holding the resource (name, amount).
inline constexpr int kObjectHoldsFormat = 92;
// A marketplace trading the resource (name, sells/buys word, quantity, price).
inline constexpr int kMarketOfferFormat = 93;
// Word of a sale offer.
inline constexpr int kMarketSells = 94;
// Word of a purchase offer.
inline constexpr int kMarketBuys = 95;
// Title of the character search form.
inline constexpr int kSearchCharactersTitle = 96;
// Title of the force search form.
inline constexpr int kSearchForcesTitle = 97;
// Title of the guild search form.
inline constexpr int kSearchGuildsTitle = 98;
// Title of the marketplace search form.
inline constexpr int kSearchMarketsTitle = 99;
// Title of the owner and colours search form.
inline constexpr int kSearchOwnerTitle = 100;
// Proximity field while on (radius, column, row).
inline constexpr int kProximityFormat = 101;
// Proximity: centre column.
inline constexpr int kProximityColumnPrompt = 102;
// Proximity: centre row.
inline constexpr int kProximityRowPrompt = 103;
// Proximity: radius.
inline constexpr int kProximityRadiusPrompt = 104;

// ---- Reports ----
// Name of the report file.
inline constexpr int kReportFilePrompt = 105;
// Province report: ask for a typed range.
inline constexpr int kReportRangeQuestion = 106;
// Province report: list the forces.
inline constexpr int kReportForcesQuestion = 107;
// Province report: brief or verbose forces.
inline constexpr int kReportBriefVerboseQuestion = 108;
// Shown for brief forces.
inline constexpr int kReportBrief = 109;
// Shown for verbose forces.
inline constexpr int kReportVerbose = 110;
// Province report: list the resources.
inline constexpr int kReportResourcesQuestion = 111;
// Province report: narrow grid cells.
inline constexpr int kReportNarrowQuestion = 112;
// Province report: chunk width.
inline constexpr int kReportChunkWidthPrompt = 113;
// Province report: chunk height.
inline constexpr int kReportChunkHeightPrompt = 114;
// Province report: first column.
inline constexpr int kReportFirstColumnPrompt = 115;
// Province report: last column.
inline constexpr int kReportLastColumnPrompt = 116;
// Province report: first row.
inline constexpr int kReportFirstRowPrompt = 117;
// Province report: last row.
inline constexpr int kReportLastRowPrompt = 118;
// Province report progress (first column, row, last column, row).
inline constexpr int kReportProgressFormat = 119;

// ---- Troop units ----
// Heading over the units' first lines in a description.
inline constexpr int kUnitHeadingLine1 = 120;
// Heading over the units' second lines in a description.
inline constexpr int kUnitHeadingLine2 = 121;
// Title of the troop editor's head box.
inline constexpr int kTroopTitle = 122;
// A troop grade in the head box (6, 7 or 8, grade name).
inline constexpr int kTroopGradeFormat = 123;
// The troop percentage in the head box.
inline constexpr int kTroopReadyFormat = 124;
// Soldiers panel: before the commander when there are no soldiers.
inline constexpr int kSoldiersCommanderOnly = 125;
// Soldiers panel: before the commander.
inline constexpr int kSoldiersLedBy = 126;
// Troop transfer within the same force.
inline constexpr int kTroopSwapPrompt = 127;
// Troop transfer to another object (its name).
inline constexpr int kTroopTransferFormat = 128;
// Which unit to edit.
inline constexpr int kTroopWhichUnitPrompt = 129;
// Compact form of a unit's second gear item.
inline constexpr int kCompactShield = 130;
// Compact form of a unit's fourth gear item.
inline constexpr int kCompactArmour = 131;
// Heading of the unit edit dialog (unit number).
inline constexpr int kTroopEditUnitFormat = 132;
// Heading of the guards edit dialog.
inline constexpr int kTroopEditGuards = 133;
// Title of the leaders box.
inline constexpr int kTroopLeadersTitle = 134;
// Label of leader 1-8 and of grades 6-8 (the number).
inline constexpr int kTroopNumberedLabelFormat = 135;
// Label of leader 9, the force's commander.
inline constexpr int kTroopCommanderLabel = 136;
// Title of the grades and percentage box.
inline constexpr int kTroopOtherTitle = 137;
// Label of the troop percentage.
inline constexpr int kTroopReadyLabel = 138;
// ID prompt of a transfer destination (kind word).
inline constexpr int kTransferWhichFormat = 139;
// The destination does not exist: create it?.
inline constexpr int kTransferCreateQuestion = 140;

// ---- Dates ----
// Prompt for an object's datestamp.
inline constexpr int kDatestampPrompt = 141;
// Month names for reading dates, one every 5 characters, lower case.
inline constexpr int kMonthList = 142;
// Put before the current edit date.
inline constexpr int kEditDateLabel = 143;
// Prompt for a new edit date.
inline constexpr int kEditDatePrompt = 144;

// ---- Terrain and directions ----
// Name of default terrain entry 0 (entries 0-19).
inline constexpr int kTerrainNameFirst = 145;
// Name of default terrain entry 19.
inline constexpr int kTerrainNameLast = 164;
// Symbol (first character) of default terrain entry 0.
inline constexpr int kTerrainSymbolFirst = 165;
// Symbol of default terrain entry 19.
inline constexpr int kTerrainSymbolLast = 184;
// Label of direction 0, north (directions run clockwise).
inline constexpr int kDirectionFirst = 185;
// Label of direction 7, north-west.
inline constexpr int kDirectionLast = 192;
// Road direction word 0 in turn reports.
inline constexpr int kRoadWordFirst = 193;
// Road direction word 7.
inline constexpr int kRoadWordLast = 200;

// ---- Menu ----
// Base of the menu labels: record i has label 201+i.
inline constexpr int kMenuLabelBase = 201;
// Label of menu record 0; record i has 201+i.
inline constexpr int kMenuLabelFirst = 201;
// Label of menu record 51.
inline constexpr int kMenuLabelLast = 252;
// Base of the menu hot keys: record i has hot key 253+i.
inline constexpr int kMenuHotKeyBase = 253;
// Hot key of menu record 0 (first character); record i has 253+i.
inline constexpr int kMenuHotKeyFirst = 253;
// Hot key of menu record 51.
inline constexpr int kMenuHotKeyLast = 304;
// Base of the help lines: help index h (1-5) has 303+2h and 304+2h.
inline constexpr int kMenuHelpBase = 303;
// First help line; help index h has 303+2h and 304+2h.
inline constexpr int kHelpFirst = 305;
// Last help line.
inline constexpr int kHelpLast = 314;

// ---- Object texts ----
// Name of guild type 0 (types 0-11).
inline constexpr int kGuildTypeFirst = 352;
// Name of guild type 10, the temple (one word).
inline constexpr int kGuildTypeTemple = 362;
// Name of guild type 11.
inline constexpr int kGuildTypeLast = 363;
// Name of wall type 0 (types 0-6).
inline constexpr int kWallTypeFirst = 364;
// Name of wall type 6.
inline constexpr int kWallTypeLast = 370;
// Label of attribute entry 0 (entries 0-18).
inline constexpr int kAttributeLabelFirst = 371;
// Label of attribute entry 11, the first combat statistic.
inline constexpr int kCombatLabelFirst = 382;
// Label of attribute entry 18.
inline constexpr int kAttributeLabelLast = 389;
// Label of equipment slot 0 (slots 0-5).
inline constexpr int kEquipmentLabelFirst = 391;
// Label of equipment slot 5.
inline constexpr int kEquipmentLabelLast = 396;
// Label of the familiar.
inline constexpr int kFamiliarLabel = 397;
// Label of the special status.
inline constexpr int kStatusLabel = 398;
// Label of the worshipped deity.
inline constexpr int kReligionLabel = 399;
// Name of mark 0 (marks 0-5, one word each).
inline constexpr int kMarkFirst = 400;
// Name of mark 5.
inline constexpr int kMarkLast = 405;
// Name of skill 0 (skills 0-28).
inline constexpr int kSkillFirst = 406;
// Name of skill 28.
inline constexpr int kSkillLast = 434;
// Name of force type 0 (types 0-9).
inline constexpr int kForceTypeFirst = 435;
// Name of force type 1 (one word).
inline constexpr int kForceTypeTown = 436;
// Name of force type 9.
inline constexpr int kForceTypeLast = 444;
// Name of culture 0 (cultures 0-4).
inline constexpr int kCultureFirst = 445;
// Name of culture 4.
inline constexpr int kCultureLast = 449;
// Troop unit field: count.
inline constexpr int kUnitCountLabel = 450;
// Troop unit fields: race, status, training (451-453).
inline constexpr int kUnitKindLabelFirst = 451;
// Troop unit fields: three ratings (454-456).
inline constexpr int kUnitRatingLabelFirst = 454;
// Troop unit field: leader.
inline constexpr int kUnitLeaderLabel = 457;
// Troop unit fields: four gear items (458-461).
inline constexpr int kUnitGearLabelFirst = 458;
// Troop unit fields: six values (462-467).
inline constexpr int kUnitValueLabelFirst = 462;
// Troop unit fields: five levels (468-472).
inline constexpr int kUnitLevelLabelFirst = 468;
// Troop unit field: last level.
inline constexpr int kUnitLevelLabelLast = 472;
// Name of troop grade 0 (grades 0-13).
inline constexpr int kTroopGradeFirst = 473;
// Name of troop grade 13.
inline constexpr int kTroopGradeLast = 486;

// ---- Importer ----
// Import type 0, turn report; type t has 487+t.
inline constexpr int kImportTypeFirst = 487;
// Import type 1, tagged report.
inline constexpr int kImportTypeLast = 488;
// Conflict mode 0, keep master; mode m has 489+m.
inline constexpr int kConflictModeFirst = 489;
// Conflict mode 3, ask the user.
inline constexpr int kConflictModeLast = 492;
// Label of the forces' conflict mode (hot letter: first).
inline constexpr int kCategoryForcesLabel = 493;
// Label of the characters' conflict mode (hot letter: first).
inline constexpr int kCategoryCharactersLabel = 494;
// Label of the guilds' conflict mode (hot letter: first).
inline constexpr int kCategoryGuildsLabel = 495;
// Label of the marketplaces' conflict mode (hot letter: fourth).
inline constexpr int kCategoryMarketsLabel = 496;
// Label of the provinces' conflict mode (hot letter: first).
inline constexpr int kCategoryProvincesLabel = 497;
// Description format of attribute entry 0 (entries 0-8: 498+e).
inline constexpr int kAttributeFormatFirst = 498;
// Description format of attribute entry 11 (entries 11-18: 496+e).
inline constexpr int kCombatFormatFirst = 507;
// Description format of attribute entry 18.
inline constexpr int kStatFormatLast = 514;
// Letters of equipment slots 0-5.
inline constexpr int kEquipmentSlotLetters = 515;

// ---- Internal errors and file messages ----
// Fatal: object kind out of range in the name search.
inline constexpr int kNameSearchBadKind = 516;
// Warning: view request of an unknown object kind.
inline constexpr int kViewUnknownKind = 526;
// New database: item list file missing (file name, directory prefix).
inline constexpr int kItemFileNotFoundFormat = 527;
// Tile cache or terrain table cannot be allocated.
inline constexpr int kMapOutOfMemory = 528;
// A map temporary file or report file cannot be created.
inline constexpr int kCannotCreateFile = 529;
// Map file cannot be opened.
inline constexpr int kMapFileMissing = 530;
// Map version above 4 (database name, version).
inline constexpr int kMapVersionTooNewFormat = 531;
// Map version below 4 (the needed version, 4).
inline constexpr int kMapVersionTooOldFormat = 532;
// Item list named in the map header is missing; the path follows.
inline constexpr int kItemListMissing = 533;
// Terrain count outside 0-50.
inline constexpr int kBadTerrainCount = 534;
// Warning: a province's force list names a missing force (map drawing).
inline constexpr int kMissingForceInCell = 535;
// Warning: the container force stands elsewhere.
inline constexpr int kContainerElsewhere = 537;
// Fatal: item list file cannot be opened.
inline constexpr int kItemListCannotOpen = 538;
// Fatal: item list file holds only a header.
inline constexpr int kItemListOnlyHeader = 539;
// Fatal: item numbers not increasing (the number).
inline constexpr int kItemListOrderFormat = 540;
// Fatal: item list file shorter than counted.
inline constexpr int kItemListShort = 541;
// Fatal: item pick list opened out of turn.
inline constexpr int kItemPickOpenedOutOfTurn = 542;
// Fatal: item pick list closed out of turn.
inline constexpr int kItemPickClosedOutOfTurn = 543;
// Warning: item list file cannot be opened to add a name.
inline constexpr int kItemListCannotAppend = 544;
// Warning: temporary item file cannot be created.
inline constexpr int kItemTempCannotCreate = 545;
// Fatal: the graphics mode cannot be set.
inline constexpr int kGraphicsModeFailed = 548;
// Warning: colour file missing.
inline constexpr int kColourFileMissing = 549;
// Fatal: no memory for a tree node.
inline constexpr int kTreeOutOfMemory = 551;
// Warning: duplicate object ID (ID, kind number).
inline constexpr int kDuplicateIdFormat = 552;
// Fatal: heraldry table cannot be allocated.
inline constexpr int kHeraldryOutOfMemory = 554;
// Fatal: a tree file cannot be opened.
inline constexpr int kTreeFileMissing = 555;
// Fatal: no memory for the balanced save.
inline constexpr int kBalancedSaveOutOfMemory = 556;
// Fatal: text store file damaged or unreadable.
inline constexpr int kTextStoreDamaged = 557;
// Fatal: no memory for the text store or the importer's line buffers.
inline constexpr int kTextStoreOutOfMemory = 558;
// Fatal: text store file cannot be written.
inline constexpr int kTextStoreCannotWrite = 559;
// Warning: bad handle when freeing a text.
inline constexpr int kFreeTextBadHandle = 560;
// Warning: handle already free when freeing a text.
inline constexpr int kFreeTextAlreadyFree = 561;
// Warning: bad handle when reading a text.
inline constexpr int kGetTextBadHandle = 562;
// Warning: bad offset when reading a text.
inline constexpr int kGetTextBadOffset = 563;
// Fatal: no memory when compacting the text store or growing learned symbols.
inline constexpr int kStorageGrowOutOfMemory = 564;
// Fatal: the menu table does not hold exactly 52 records.
inline constexpr int kMenuTableBad = 565;
// Warning: printer fault; the report echo goes off.
inline constexpr int kPrinterFault = 567;
// Province report with no report file and the echo off.
inline constexpr int kNoReportDestination = 568;
// Warning: a force list names a missing force (province report).
inline constexpr int kReportMissingForce = 569;

}  // namespace kv::sid
