<%@ LANGUAGE="JScript" %>
<%
// A bar chart with a company logo laid over its top-right corner: the logo's
// white background is keyed out and the rest drawn at 70 % opacity.
var img = Server.CreateObject("qvImage.qvImageObject");
img.CreateObject();
img.Width = 400;
img.Height = 300;
img.SetBgStyle("#F4F7FB", 2, "#336699");
var values = [120, 180, 90, 210, 150];
var colours = ["#E15759", "#4E79A7", "#59A14F", "#F28E2B", "#B07AA1"];
img.SetDrawLine(40, 260, 380, 260, 1, "#333333");
img.SetDrawLine(40, 50, 40, 260, 1, "#333333");
for (var i = 0; i < values.length; i++) {
    var left = 60 + i * 62;
    img.SetDrawRectangle(left, 260 - values[i], left + 40, 260, colours[i], 1, "#333333");
}
img.SetDrawImage(Server.MapPath("logo.gif"), 270, 12, 0, 0, false, 180, "#FFFFFF");
img.SavePngToPage();
img.Close();
%>
