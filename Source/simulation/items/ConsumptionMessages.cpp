/*
 * Builds one sentence about a consumed item and hands it to the first display-message entity, or
 * does nothing when there is none. Experience decides first, then drunkenness; the plain taste is
 * the fallback.
 */
#include "simulation/items/ConsumptionMessages.h"

#include "data/components/HudComponents.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/ItemRules.h"

void reportConsumptionEffects(float drunkenness, float maxDrunkenness, float experience, kj::String itemName,
                              bool isProperNoun, const kj::String& templateName,
                              const DissolvedTemplates& dissolvedTemplates)
{
    DisplayMessageComponent* display = nullptr;
    for (const shared::DisplayMessageViewCursor& row : registeredView(shared::displayMessageView)) {
        display = row.displayMessage;
        break;
    }
    if (!display)
        return;

    bool isDissolved = false;
    if (!itemName.isEmpty()) {
        // Tested on the display name before the next line replaces itemName with its message form.
        isDissolved = getItemDisplayName(itemName, templateName, dissolvedTemplates).startsWith("Dissolved");
        itemName = getItemMessageName(itemName, isProperNoun, templateName, dissolvedTemplates);
    }
    const char* adjective = templateName.contains("Ghoul") ? "Disgusting" : "Delicious";
    // burning must hold one %s for the name. It is used only for a dissolved item; a nameless one
    // gives just "Delicious." or "Disgusting.".
    auto tasted = [&](const char* burning) {
        if (itemName.isEmpty())
            return kj::String::format("%s.", adjective);
        if (isDissolved)
            return kj::String::format(burning, itemName.cStr());
        return kj::String::format("The %s was %s.", itemName.cStr(), kj::toLower(adjective).cStr());
    };

    // With experience of 100 or more the text stays empty and is still passed to showMessage.
    kj::String text;
    if (experience > 0.0f) {
        if (experience < 100.0f)
            text = "You feel different.";
    } else if (maxDrunkenness > 0.0f) {
        text = drunkenness >= maxDrunkenness ? kj::String("You feel nauseous.") : tasted("The %s burns your throat.");
    } else {
        text = tasted("The %s burns in your stomach.");
    }
    display->showMessage(text, 1, 1.0f);
}
