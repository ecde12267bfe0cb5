import QtQuick
import Orvane.Ui
import Orvane.Screens

// The question the files page waits on (delete, replace, overwrite): open
// while the controller asks it, answered by its buttons.
OrvaneDialog {
    id: questionDialog
    objectName: "questionDialog"
    required property AssetsController controller
    readonly property assetsQuestion q: controller.question
    title: q.title || ""
    yesText: q.yes || qsTr("OK")
    yesDanger: q.danger
    onAccepted: questionDialog.controller.answer(true)
    onRejected: questionDialog.controller.answer(false)
    AssetsNote {
        text: questionDialog.q.text || ""
        font.pixelSize: 14
    }
    Connections {
        target: questionDialog.controller
        function onQuestionChanged() {
            if (questionDialog.controller.question.asked)
                questionDialog.open()
            else
                questionDialog.close()
        }
    }
}
