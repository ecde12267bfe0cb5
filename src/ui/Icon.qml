import QtQuick
import QtQuick.Window
import Orvane.Ui

// One of the app's icons (assets/icons, by Material Symbols name, "-fill"
// for the filled form) in the given colour and size. The colour is applied
// while the SVG is rasterised (the "icon" image provider), so it needs no
// shader effect and draws the same under the software renderer.
Image {
    id: icon

    property string name
    property color color: Theme.accent
    property int size: 24

    width: size
    height: size
    // Rasterised at the screen's pixel density, drawn at `size`.
    sourceSize.width: Math.ceil(size * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(size * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
    cache: true
    source: name.length > 0 ? "image://icon/" + name + "?color=" + encodeURIComponent(color.toString()) : ""

    Accessible.ignored: true
}
