<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>AddMenu</name>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New resource</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New draft</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>device-only — never leaves this phone until you promote it</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AssetsQuestionDialog</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AssetsRules</name>
    <message>
        <source>A %1</source>
        <comment>the start of a sentence about a path or name</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 can have at most 255 characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot contain control characters or line breaks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot contain “\”; use “/” between folders.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot start or end with “/”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot have an empty, “.” or “..” part.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a full web address starting with http:// or https://.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>path</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AssetsScreen</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View the picture full size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Avatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PENDING CHANGES (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RESOURCES (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FILES (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No files yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DRAFTS · this device only (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images (*.jpg *.jpeg *.png *.webp *.gif *.bmp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BackButton</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BeingMenu</name>
    <message>
        <source>Edit identity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files, assets &amp; changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fork new being</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share access</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time capsule…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear conversation</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BottomSheet</name>
    <message>
        <source>Drag down to close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrainConfig</name>
    <message>
        <source>Pollinations (your BYOP key)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your own Pollinations key — also powers image generation.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenAI (your key)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Direct to OpenAI with your key.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Anthropic / Claude (your key)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Direct to Anthropic with your key.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Google Gemini (your key)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Direct to Gemini with your key.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>xAI Grok (your key)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Direct to Grok with your key.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrainSettingsScreen</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brain settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading brain settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where your beings think — on YOUR own key. It is stored only on this phone and sent to a node just while you talk, never written to its disk. The node never thinks on anyone else’s key.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>API KEY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>API key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect Pollinations — fetch my key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This build has no provider connection configured.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MODEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE BRAIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save brain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use the node’s default brain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removes your saved key and provider from this device; the node then thinks with its own model.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No brain is saved on this device: your beings think with the node’s default brain.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use the node’s default brain?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove my key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your saved provider key is removed from this device. You can connect or paste it again at any time.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrowseForkDialog</name>
    <message>
        <source>Fork to your beings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A copy you own, descended from this public one — its own person from here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>new being id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fork</source>
        <comment>verb: make a new being from this one</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrowseScreen</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse beings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grid view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group by owner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sort Z–A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sort A–Z</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search name or owner…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FORK TO MY BEINGS</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CapsuleSheet</name>
    <message>
        <source>Visibility</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This being is PUBLIC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This being is PRIVATE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Anyone can read it and fork their own copy. You stay the owner of THIS being; their forks are their own.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only you (and people you grant) can reach it. Make it public to let anyone read + fork it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make private</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New visitors can&apos;t fork it anymore. Existing forks stay — they&apos;re their own beings now (GitHub-style).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make public now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Anyone can read + fork it starting immediately. You can flip back to private at any time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time capsule — open on a date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Currently set to open %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pick a future date when this should auto-flip to public.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear scheduled opening</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChangePasswordDialog</name>
    <message>
        <source>Change password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change</source>
        <comment>verb: change the password</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your seed bundle gets re-encrypted with the new password. Your beings are unaffected — vault keys come from the seed, not the password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>current password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>new password (8+ chars)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>confirm new password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfirmExportDialog</name>
    <message>
        <source>Export</source>
        <comment>verb</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>your password, to confirm it’s you</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConnectScreen</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect Pollinations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tap CONNECT — your browser will open Pollinations&apos; sign-in. After you authorize ORVANE, the browser hands the token back to this window automatically. No copy/paste.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CONNECT POLLINATIONS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This build has no provider connection configured.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the browser</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CreateScreen</name>
    <message>
        <source>New being</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BEING ID (its handle, lowercase)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e.g. atlas</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Being id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NAME</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e.g. Atlas</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CORE IDENTITY (who they always are)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I am … — the irreducible self that never drops.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Core identity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Focus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warmth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Openness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CREATE BEING</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DatePicker</name>
    <message>
        <source>Pick a date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back to the days of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, choose another year</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next month</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Years</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DraftCard</name>
    <message>
        <source>Promote to live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete draft %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DraftDialog</name>
    <message>
        <source>New draft (device-only)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save draft</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stays on THIS phone only — never sent to a node or the network. Promote it later to make it part of the being.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file name (e.g. notes.md)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>content</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportReadyDialog</name>
    <message>
        <source>Account export ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <comment>verb</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share</source>
        <comment>verb</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to file…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileCard</name>
    <message>
        <source>merged change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>written by the being</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileSheet</name>
    <message>
        <source>Copy all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share / Send to…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Propose deleting this file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What does your change do? (the owner reads this)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message to the owner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PROPOSE CHANGE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ForkDialog</name>
    <message>
        <source>Fork a new being</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fork from #%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fork</source>
        <comment>verb: make a new being from this one</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new being, descended from this one. Its own person from here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>new being id</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GrantRowView</name>
    <message>
        <source>%1, %2, auto-accept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re-send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re-send access to %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HomeScreen</name>
    <message>
        <source>Beings that don&apos;t die</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HubScreen</name>
    <message>
        <source>Sign out?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You will need your password to sign in again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>on %1 · auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>on %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected server: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse beings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your beings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Release to refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pull to refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New being</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>owner</source>
        <comment>role: the being is the user&apos;s own</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>editor</source>
        <comment>role: the user may propose changes</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IconButton</name>
    <message>
        <source>%1 new</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IdentityDialog</name>
    <message>
        <source>Edit identity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>core identity — who they always are</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>core identity</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImportForm</name>
    <message>
        <source>paste the ORVANE-EXPORT-v1: payload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>password of the account you are moving</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste from clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IMPORT</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KeyStore</name>
    <message>
        <source>No key ring answers on this computer. You can keep your key in ORVANE’s own encrypted file instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your key ring is locked. Unlock it (your desktop asks for your login password), then try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your key ring has no “login” keyring to keep ORVANE’s key in. Create one named “login” (for example in the Passwords and Keys app) and try again, or keep your key in ORVANE’s own encrypted file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your key ring did not answer. It may be waiting to be unlocked, or it has stopped. Unlock or restart it and try again, or keep your key in ORVANE’s own encrypted file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection to your key ring was lost (it may have restarted). Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your key ring refused to keep ORVANE’s key. Check it in the Passwords and Keys app and try again, or keep your key in ORVANE’s own encrypted file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LockDialog</name>
    <message>
        <source>Lock %1</source>
        <comment>verb: make the version permanent</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock forever</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You are about to lock checkpoint %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marks this checkpoint &quot;keep&quot; — it will not rotate out of your unlocked ring as you make more saves. You can release the keep any time from the Versions list (tap the LOCKED pill &gt; Unlock).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LockInfoDialog</name>
    <message>
        <source>Locked checkpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checkpoint %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This checkpoint is marked &quot;keep&quot; — it won&apos;t rotate out of your unlocked ring as you make more saves. You can release the keep whenever you want.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When you unlock it, it goes back into the normal ring and is subject to FIFO eviction the same as any other checkpoint.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>Beings that don&apos;t die</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>password (8+ chars)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CREATE ACCOUNT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>new password (8+ chars)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SECURE &amp; CONTINUE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use password instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use fingerprint instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in from a different account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I already have an account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move from another device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create your account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secure your account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in from anywhere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No email. No recovery. If you forget your password, your beings are unreachable forever. Pick one you won&apos;t lose.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your key is on this device but isn&apos;t password-protected yet. Set a password now to encrypt it and publish your account to the mesh — so you can sign in from any phone going forward. Same account, same beings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type your nickname and your password. That&apos;s it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On the other device, open ORVANE → Settings → ACCOUNT → &quot;Move to a new device&quot; and Copy or Share the payload here. Paste it below.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use your system password instead</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MapPinDialog</name>
    <message>
        <source>Show me on the network map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drops a pin on %1 near your city (rough lat/lon only — the node never stores your IP). Flip it off and the pin decays within ~5 minutes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show my pin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>map label (what hovering my pin shows)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>map label</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MediaPlayerSheet</name>
    <message>
        <source>Media</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MediaSheet</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not play this file.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elapsed %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Length %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <comment>verb</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <comment>verb</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MenuEntry</name>
    <message>
        <source>%1 new</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MeshBackupScreen</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Be a peer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hold shards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Storage cap</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Storage cap %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear held shards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear held shards?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageBubble</name>
    <message>
        <source>You: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Being: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture from the being</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The picture could not be shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unstar (will auto-delete past 50)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Star (keep forever on device)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture actions</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ModelDialog</name>
    <message>
        <source>Model for this being</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The model THIS being talks on. Falls back to your app-wide model if it can’t be served.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NetworkMapScreen</name>
    <message>
        <source>World map with %1 pins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LIVE MESH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>beings, alive across the world</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tap a pin for detail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>public node</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NewAccountForm</name>
    <message>
        <source>handle (optional)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>confirm password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NewFileDialog</name>
    <message>
        <source>Propose a new file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Propose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>path e.g. notes/idea.txt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>contents</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What is it for? (the owner reads this)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message to the owner</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NicknameDialog</name>
    <message>
        <source>Pick a nickname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change your nickname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1–20 chars: letters, digits, _ or -.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nickname</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NudgeSheet</name>
    <message>
        <source>Nudge settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When you&apos;re sitting in the chat but not typing, the app can poke the being on a timer. Counter resets every time you type or speak; hits the cap → pauses until you tap Resume.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nudge enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every:  %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop after:  %1 in a row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop after %1 in a row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nudge text:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[NUDGE] (your prompt to the being)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nudge text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OpenByIdDialog</name>
    <message>
        <source>Open a being by ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <comment>verb: open the being</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>being id</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OrvaneDialog</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OwnFileDialog</name>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up one folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show files of type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No folders or matching files here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” already exists here. Replace it?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PictureViewer</name>
    <message>
        <source>This picture could not be decoded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PreparedAvatar</name>
    <message>
        <source>This file is not a picture.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This picture could not be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The picture could not be encoded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file cannot be opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This picture is too large (over %1 MB).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file cannot be opened: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProposalCard</name>
    <message>
        <source>Reject</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Approve</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PublicKeyDialog</name>
    <message>
        <source>Your ORVANE key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give this to someone who wants to grant you access to a being.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your public key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <comment>verb</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share</source>
        <comment>verb</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReplaceQuestion</name>
    <message>
        <source>REPLACE IT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep this device&apos;s identity</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ResourceDialog</name>
    <message>
        <source>Add a resource</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>title (optional)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>text they should carry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>or</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>paste a URL — the node fetches &amp; cleans it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>URL</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ResourceSheet</name>
    <message>
        <source>Resource</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RestoreForm</name>
    <message>
        <source>nickname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SIGN IN</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServerListScreen</name>
    <message>
        <source>SERVERS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re-measure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AUTO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AUTO switch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SORT BY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PING</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOAD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOCATION</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NODE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Servers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Measuring servers…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Greyloft (verified maintainer)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SessionHeader</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Versions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Being menu</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SessionInput</name>
    <message>
        <source>Say something…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SessionScreen</name>
    <message>
        <source>Files &amp; changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wake the being again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Earlier turns stay on the node; only the newest ones were sent.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The being is answering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the voice panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open this being to the public on…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add to files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from chat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find in the conversation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No matches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Earlier match (Enter)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Later match (Shift+Enter)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the search (Escape)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsScreen</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SECURITY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re-encrypt your account bundle with a new password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BRAIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brain settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Node default, or your own OpenAI / Anthropic / Pollinations key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ACCOUNT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My ORVANE key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show / copy / share your public key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back up key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export your seed (verify first)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move to a new device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bundle your whole account — seed, nickname, brain, lock — into one payload you paste into ORVANE on the new device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a being by ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reach a being by its handle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SURVIVAL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Be a peer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hold encrypted shards when on WiFi — opportunistic, capped, polite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show me on the network map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off by default · pick a label, your pin shows up on %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ABOUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A peer-to-peer home for AI selves — beings you wake on any node, save as versions, lock forever, and fork. Sealed to your key. Built to never die.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Signed in as: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back up your account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exports your encrypted account bundle. Useless to anyone who doesn&apos;t know your password — safe to save in cloud storage, email to yourself, or paper-print. You can also sign in on another phone with just your handle and password (no paste needed); this is a belt-and-suspenders extra.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to file…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move account to a new device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bundles your entire local ORVANE state — seed, nickname, brain settings, lock state — into one transportable blob. Install ORVANE on the new device, tap &quot;Move from another device&quot; on the first-run screen, paste the blob. Save the blob somewhere only you can reach; anyone who has both it AND your password gets your account. Your brain API key travels inside it in readable form.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the account export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the encrypted backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShareScreen</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share this being to another ORVANE key — they can push changes upstream to it (you approve each merge, unless you enable auto-accept). You sign the grant on this device; the node only stores it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>THEIR ORVANE KEY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>paste their public key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Their ORVANE key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste key from clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ACCESS FOR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access ends: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto-accept their pushes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Their changes merge on their own. Off = each push waits for your tap.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SIGN &amp; SHARE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign and share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CURRENT ACCESS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading who has access</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No one else has access.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access ends on…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re-send access</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign &amp; re-send</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Spinner</name>
    <message>
        <source>Busy</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StoreTroublePanel</name>
    <message>
        <source>Waiting for the key ring…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your desktop’s key ring has not answered yet. It may be asking for your password in another window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Details: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use ORVANE’s own encrypted file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ORVANE’s own file keeps your key in your profile folder, sealed with your password, as the key ring would. The app lock and a saved model key need a key ring and stay off. An account already in the key ring stays there; ORVANE won’t see it while it uses its own file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep waiting</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UnlockForm</name>
    <message>
        <source>password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UNLOCK WITH FINGERPRINT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ENTER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UNLOCK WITH SYSTEM PASSWORD</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VersionsSheet</name>
    <message>
        <source>Versions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No versions yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved versions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locked %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOCKED</source>
        <comment>state of a version</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock</source>
        <comment>verb: make the version permanent</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock %1</source>
        <comment>verb: make the version permanent</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fork</source>
        <comment>verb: make a new being from this one</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fork from %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VoicePanelView</name>
    <message>
        <source>Voice — %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Free speak</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mic off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mic on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture from the being</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WipeDialog</name>
    <message>
        <source>Reset conversation?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This permanently erases this being&apos;s saved conversation history.
Her persona, checkpoints and locked versions are untouched.

Type WIPE to confirm.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WIPE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type WIPE to confirm</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Key store unavailable</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::AccountSecrets</name>
    <message>
        <source>%1 KB. Paste this into the new install&apos;s first-run screen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New password must be at least 8 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New passwords don&apos;t match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong current password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password changed — but no node took the updated account, so the copy on the mesh still opens with the old password. Change it again when a node is reachable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not verified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type your password to confirm it’s you</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No encrypted bundle to export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This device holds another account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm it’s you to export the backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My ORVANE encrypted backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm it’s you to export everything</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No share target — copied to clipboard instead (cleared in a minute)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ORVANE account export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t save the %1: %2. Any earlier file there is unchanged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 saved to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password changed, but the fingerprint unlock could not be updated: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::AppLock</name>
    <message>
        <source>Off by default. Changing this asks for your phone’s biometrics first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This device has no fingerprint or PIN prompt ORVANE can use, so you type your password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan your fingerprint to turn the lock on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan your fingerprint to turn the lock off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fingerprint not verified — lock unchanged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t reach session — sign out and back in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>App lock on — fingerprint will open the app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>App lock off — you&apos;ll type your password to open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Require your system password (or fingerprint) to open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Require fingerprint / PIN to open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off by default. Changing this asks for your system password first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This computer offers no system password prompt ORVANE can use here, so you type your password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not confirmed — lock unchanged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>App lock on — your system password will open the app</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::AssetsScreen</name>
    <message>
        <source>%1 · files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::AvatarController</name>
    <message>
        <source>Uploading image…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image changed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::BeingAdmin</name>
    <message>
        <source>Locked #%1 forever</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlocked #%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forked → %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now public</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now private</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time capsule cleared</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will open %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done, but the being could not be read again: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved, but the being could not be read again: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model set to %1 (v#%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved as version #%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversation reset</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::BrainSettingsScreen</name>
    <message>
        <source>your Pollinations BYOP key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>your Google AI Studio key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>your OpenAI API key (sk-…)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>your Anthropic API key (sk-ant-…)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>your xAI API key (xai-…)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>api key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (default)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This brain needs your own API key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brain saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected — your key is saved on this device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your beings now think with the node’s default brain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 — leave blank for default</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::BrowseScreen</name>
    <message>
        <source>No public beings yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing matches.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 resources kept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forked → %1 (in your beings)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::ConnectScreen</name>
    <message>
        <source>Opening your browser…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for you to authorize ORVANE in your browser…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not open your browser.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No key returned — try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::CreateScreen</name>
    <message>
        <source>ID, name and the core identity are all required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created %1 (#1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::DraftsController</name>
    <message>
        <source>%1 %2 Nothing was lost; free some disk space and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 chars · draft, not shared</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The drafts stored for this being could not be read. They are kept aside unchanged; new drafts start a fresh list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name</source>
        <comment>of a draft</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace draft %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A draft of this name exists only on this device. Saving replaces its text for good.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The draft was not saved:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The drafts stored for this being could not be read; they were kept aside before this draft was saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Draft saved — device only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The being already has a file at this path. Promoting the draft replaces its contents.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The draft was promoted but stays on this device as well: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete draft?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” exists only on this device. Deleting it cannot be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The draft was not deleted:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The drafts stored for this being could not be read; they were kept aside.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Draft deleted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This draft’s name cannot be a file path: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::FileBrowser</name>
    <message>
        <source>Type a name for the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A file name cannot contain “/” or be “.” or “..”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That name is too long for a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::FilesController</name>
    <message>
        <source>The node sent this file in a form that cannot be decoded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This picture could not be decoded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is too large to open here (%2; up to %3 for this kind of file).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>listed as %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>listed as %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening %1 (%2)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>more than %1 arrived, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 arrived, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is too large to open here (%2 arrived, %3; up to %4 for text).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(binary file — %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stored as “%1”, which can’t be edited here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No share target — copied to clipboard instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 changed meanwhile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The node’s copy of this file changed since you opened it. Saving replaces that version with yours.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved %1 · v#%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merged · v#%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proposed — the owner will review it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Propose deleting this file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 goes only if the owner approves.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Propose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only the owner can add files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wait for the change on its way to finish.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The being already has a file at this path. Creating it again replaces its contents.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created %1 · v#%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleted %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::HubScreen</name>
    <message>
        <source>Server: %1 · AUTO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign-in: %1 · tap to copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No beings on %1 yet — your beings live on the nodes where they were saved
Tap “New being” to create one here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No beings here yet.
Tap “New being” to create one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>synced · %1 %2 on %3 %4 (k%5/n%6)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>shard</source>
        <comment>one</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>shards</source>
        <comment>several</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>peer</source>
        <comment>one</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>peers</source>
        <comment>several</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not synced — save to scatter it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choosing the best server…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No server reachable. Pull down to retry.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading your beings…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign-in tag copied: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not connected to a node yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no nickname) · #%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::ImportForm</name>
    <message>
        <source>This device already holds another account. Importing replaces it here — unless it is backed up or published, it is gone for good. Replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This computer has no system keyring, so ORVANE keeps your brain key in a file of its own, sealed under your account. Enter the password of the account you are moving, then import again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clipboard is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste the export payload first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That doesn&apos;t look like an ORVANE export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importing your account…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imported %1 keys — sign in with your password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong password — it must be the password of the account you are moving. Nothing was imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::LoginScreen</name>
    <message>
        <source>Your key ring did not answer. It may be waiting to be unlocked, or it has stopped. Unlock or restart it and try again, or keep your key in ORVANE’s own encrypted file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t switch to ORVANE’s own file: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::MediaSheet</name>
    <message>
        <source>No temporary directory on this device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No media player on this device</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::MeshBackupScreen</name>
    <message>
        <source>Couldn&apos;t start the peer — Android wouldn&apos;t allow it without the permissions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The storage peer isn&apos;t available in this build</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 shard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 shards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Holding %1 · %2 MB on %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off · %1 (%2 MB) still on %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected to the mesh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for Wi-Fi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for an unmetered connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WiFi only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only on unmetered connections</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Never touch shards over cellular data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pauses while this computer is on a metered link, such as a phone&apos;s hotspot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 MB — refuses new shards past this</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete the %1 %2 holds (%3 MB)? The mesh places them elsewhere.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lend this phone to the swarm as opportunistic storage. When you have WiFi the peer slips in a few encrypted shards, returns them on request, then idles. App lock must be on so the background can unlock — when off, the peer only runs while ORVANE is open. The mesh replicates so your phone going dark is fine.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lend this computer to the swarm as opportunistic storage. On an unmetered connection the peer slips in a few encrypted shards, returns them on request, then idles. On a computer the peer runs while ORVANE is open and signed in; to keep holding shards with the app closed, run “orvane-cli peer run” (see the README). The mesh replicates so this computer going dark is fine.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t stop the peer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t start the peer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleted %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::NetworkMapScreen</name>
    <message>
        <source>ACCESS NODE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>STORAGE NODE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PEER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No node answered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the map tries again every 30 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 access nodes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 storage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 peers</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::NewAccountForm</name>
    <message>
        <source>Securing your existing key…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creating your account…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Publishing to the mesh…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t secure key: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t create account: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t reach a node to publish — saved locally</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::PlaceholderScreen</name>
    <message>
        <source>%1 is not available in this version yet.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::ProposalsController</name>
    <message>
        <source>peer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no message)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Approved — merged as v%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not merge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reject this change?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discards the proposal from %1. Nothing is applied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a peer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reject</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rejected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conflict on: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::ResourcesController</name>
    <message>
        <source>%1 chars</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only the owner can add resources.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fetching the page…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kept “%1” (%2 chars) · v#%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved as version #%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The resource was added, but saving it as a new version failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::RestoreForm</name>
    <message>
        <source>This device holds another identity that no node has a copy of. Replacing it loses it for good unless you exported it. Replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Need nickname and password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looking up your account…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong password, or no account by that name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Signing in…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::ServerListScreen</name>
    <message>
        <source>Client picks fastest × lightest. Tap a server below to choose your own.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You picked a server below. Tap AUTO to let the client choose.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switching…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 reachable</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::SessionNudges</name>
    <message>
        <source>Nudges paused after %1 in a row — send a message OR tap the schedule icon to resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>24h</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1h</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nudge: off · tap = settings · long-press = turn on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nudge: paused · tap = resume · long-press = turn off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nudge: armed · tap = settings · long-press = turn off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t save the nudge settings: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::SessionPictures</name>
    <message>
        <source>Could not fetch the image — try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t remove the image: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t change the star: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added to files: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to add: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not copy the picture — try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture copied</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::SessionScreen</name>
    <message>
        <source>Waking %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(could not reach the being: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(nudge failed: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only the owner talks with this being — you can read it and propose changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only the owner talks with this being — you can read it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t keep the images on this device: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::SettingsScreen</name>
    <message>
        <source>Pick a nickname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign-in tag: %1 · tap to change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the network map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1–20 chars · letters, digits, _ or -</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nickname set: %1#%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved locally — couldn&apos;t reach a node to publish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My ORVANE key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No share target — copied to clipboard instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pick a label (1–32 chars) or turn the toggle off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Map opt-in saved — pin updates on the next register (within a minute).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Map opt-in off — pin decays within ~5 minutes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no nickname yet) · #%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nickname: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nodes: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::ShareScreen</name>
    <message>
        <source>Access shared</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access re-sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste the other person’s full ORVANE key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An ORVANE key has only the digits 0–9 and the letters a–f: “%1” is not one of them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste the other person’s full ORVANE key: it has 64 digits, this one has %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That is your own key — paste the key of the person you share with</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>until %1</source>
        <comment>the last day of a grant</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign a new grant for %1… that lasts %2? The node does not say when the current one ends, so this sets its end to the date chosen above.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::UnlockForm</name>
    <message>
        <source>Password required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlocking…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hold your finger to unlock…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use your password instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bio unlock failed — try your password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t unlock: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t keep the password for fingerprint unlock: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm with your system password…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvane::VoicePanel</name>
    <message>
        <source>Tap below to speak, or unmute your mic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mic muted — tap the circle to speak</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listening…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thinking…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speaking…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphone permission needed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speech recognition unavailable on this device — replies can still be read aloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped — tap the circle to speak</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t start listening — tap the circle to try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(could not reach the being: %1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
