import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Ui
import Orvane.Screens

// Where the user's beings think: the provider list, the API key, the model
// (a dropdown for Pollinations, a free field for the others), SAVE BRAIN,
// the browser connection for Pollinations and the way back to the node's
// own default brain.
Page {
    id: page
    objectName: "brainSettingsScreen"
    required property BrainSettingsController controller

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.background }
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 0
            IconButton {
                iconName: "arrow_back"
                tip: qsTr("Back")
                onClicked: page.controller.back()
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("Brain settings")
                color: Theme.text
                font.pixelSize: 20
                font.weight: Font.DemiBold
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    // A text button in the accent colour, with an optional leading icon.
    component TextAction: Button {
        id: action
        property string iconName
        property color tint: Theme.accent
        flat: true
        leftPadding: 12
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10
        Accessible.name: text
        contentItem: RowLayout {
            spacing: 8
            Icon {
                visible: action.iconName.length > 0
                name: action.iconName
                size: 20
                color: action.enabled ? action.tint : Theme.muted
            }
            Text {
                textFormat: Text.PlainText
                text: action.text
                color: action.enabled ? action.tint : Theme.muted
                font.pixelSize: 14
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        background: Rectangle {
            radius: 10
            color: action.down || action.hovered ? Theme.hairline : "transparent"
            border.width: 1
            border.color: Theme.hairline
        }
    }

    Spinner {
        objectName: "brainLoading"
        anchors.centerIn: parent
        visible: page.controller.loading
        Accessible.name: qsTr("Loading brain settings")
    }

    Flickable {
        id: flick
        anchors.fill: parent
        visible: !page.controller.loading
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 20
            y: 16
            width: flick.width - 40
            spacing: 12

            Text {
                textFormat: Text.PlainText
                objectName: "explanation"
                Layout.fillWidth: true
                text: qsTr("Where your beings think — on YOUR own key. It is stored only on this phone and sent to a node just while you talk, never written to its disk. The node never thinks on anyone else’s key.")
                color: Theme.muted
                font.pixelSize: 14
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            // The providers: one choice at a time.
            Repeater {
                model: page.controller.providers
                delegate: Rectangle {
                    id: choice
                    required property string name
                    required property string title
                    required property string line
                    readonly property bool chosen: page.controller.provider === name
                    objectName: "provider-" + name
                    Layout.fillWidth: true
                    implicitHeight: choiceRow.implicitHeight + 20
                    radius: 12
                    color: Theme.surface
                    border.width: 1
                    border.color: chosen ? Theme.accent : Theme.hairline
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: title
                    Accessible.description: line
                    Accessible.checkable: true
                    Accessible.checked: chosen
                    Accessible.onPressAction: page.controller.provider = name

                    RowLayout {
                        id: choiceRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 14
                        // The radio mark.
                        Rectangle {
                            implicitWidth: 20
                            implicitHeight: 20
                            radius: 10
                            color: "transparent"
                            border.width: 2
                            border.color: choice.chosen ? Theme.accent : Theme.muted
                            Rectangle {
                                anchors.centerIn: parent
                                width: 10
                                height: 10
                                radius: 5
                                color: Theme.accent
                                visible: choice.chosen
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: choice.title
                                color: Theme.text
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                wrapMode: Text.Wrap
                            }
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: choice.line
                                color: Theme.muted
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                    TapHandler {
                        onTapped: page.controller.provider = choice.name
                    }
                }
            }

            FieldLabel {
                text: qsTr("API KEY")
                Layout.topMargin: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            OrvaneTextField {
                id: keyField
                objectName: "keyField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                placeholderText: page.controller.keyHint
                text: page.controller.keyText
                onTextChanged: if (text !== page.controller.keyText) page.controller.keyText = text
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                Accessible.name: qsTr("API key")
                Accessible.description: placeholderText
            }

            TextAction {
                objectName: "connectButton"
                visible: page.controller.isPollinations
                Layout.fillWidth: true
                text: qsTr("Connect Pollinations — fetch my key")
                iconName: "key"
                enabled: !page.controller.saving && page.controller.connectAvailable
                onClicked: page.controller.connectPollinations()
            }

            Text {
                textFormat: Text.PlainText
                objectName: "noConnection"
                visible: page.controller.isPollinations && !page.controller.connectAvailable
                Layout.fillWidth: true
                text: qsTr("This build has no provider connection configured.")
                color: Theme.muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }

            FieldLabel {
                text: qsTr("MODEL")
                Layout.topMargin: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            OrvaneComboBox {
                id: modelBox
                objectName: "modelBox"
                visible: page.controller.isPollinations
                Layout.fillWidth: true
                fontSize: 16
                model: page.controller.modelChoices
                currentIndex: page.controller.modelIndex
                onActivated: index => page.controller.pickModel(index)
                Accessible.name: qsTr("Model")
            }

            OrvaneTextField {
                id: modelField
                objectName: "modelField"
                visible: !page.controller.isPollinations
                Layout.fillWidth: true
                placeholderText: page.controller.modelHint
                text: page.controller.modelText
                onTextChanged: if (text !== page.controller.modelText) page.controller.modelText = text
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                Accessible.name: qsTr("Model")
                Accessible.description: placeholderText
            }

            PrimaryButton {
                objectName: "saveButton"
                Layout.topMargin: 10
                text: qsTr("SAVE BRAIN")
                busy: page.controller.saving
                Accessible.name: qsTr("Save brain")
                onClicked: page.controller.save()
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 14
                implicitHeight: 1
                color: Theme.hairline
            }

            TextAction {
                objectName: "nodeBrainButton"
                Layout.fillWidth: true
                text: qsTr("Use the node’s default brain")
                iconName: "dns"
                tint: Theme.muted
                enabled: page.controller.hasStoredBrain && !page.controller.saving
                onClicked: nodeBrainDialog.open()
            }

            Text {
                textFormat: Text.PlainText
                objectName: "nodeBrainLine"
                Layout.fillWidth: true
                text: page.controller.hasStoredBrain
                      ? qsTr("Removes your saved key and provider from this device; the node then thinks with its own model.")
                      : qsTr("No brain is saved on this device: your beings think with the node’s default brain.")
                color: Theme.muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }

    OrvaneDialog {
        id: nodeBrainDialog
        objectName: "nodeBrainDialog"
        title: qsTr("Use the node’s default brain?")
        yesText: qsTr("Remove my key")
        yesDanger: true
        onAccepted: page.controller.useNodeBrain()
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 14
            text: qsTr("Your saved provider key is removed from this device. You can connect or paste it again at any time.")
        }
    }
}
