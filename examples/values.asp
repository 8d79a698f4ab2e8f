<%@ LANGUAGE="JScript" %>
<%
// A bar chart of the values in the query string: values.asp?v=3,7,5&title=Sales
var values = String(Request.QueryString("v") || "3,7,5,9,4").split(",");
var title = String(Request.QueryString("title") || "");
var numbers = [];
var largest = 1;
for (var i = 0; i < values.length && numbers.length < 24; i++) {
    var n = parseFloat(values[i]);
    if (!isNaN(n) && n >= 0) {
        numbers.push(n);
        largest = Math.max(largest, n);
    }
}
var width = 480, height = 300, left = 50, bottom = 260, top = 50;
var img = Server.CreateObject("qvImage.qvImageObject");
img.CreateObject();
img.Width = width;
img.Height = height;
img.SetGradientStyle(2, "#FFFFFF", "#DCE6F2");
img.SetDrawText(left, 14, title, 14, "Arial", 1, "#1F4E79", "Transparence", 0);
for (var g = 0; g <= 4; g++) {
    var y = bottom - Math.round((bottom - top) * g / 4);
    img.SetDrawLine(left, y, width - 20, y, 1, "#B0BCCB");
    img.SetDrawText(8, y - 7, String(Math.round(largest * g / 4 * 10) / 10), 8, "Arial", 0, "#445566", "", 0);
}
var slot = numbers.length ? (width - 20 - left) / numbers.length : 0;
for (var k = 0; k < numbers.length; k++) {
    var x1 = left + Math.round(k * slot + slot * 0.15);
    var x2 = left + Math.round((k + 1) * slot - slot * 0.15);
    var y1 = bottom - Math.round((bottom - top) * numbers[k] / largest);
    img.SetDrawRectangle(x1, y1, x2, bottom, "#4E79A7", 1, "#1F4E79");
    img.SetDrawText(x1, bottom + 4, String(numbers[k]), 8, "Arial", 0, "#223344", "", 0);
}
img.SetDrawLine(left, bottom, width - 20, bottom, 2, "#1F4E79");
img.SavePngToPage();
img.Close();
%>
