<%@ LANGUAGE="JScript" %>
<%
// Draws a small bar chart and sends it as the response.
var img = Server.CreateObject("qvImage.qvImageObject");
img.CreateObject();
img.Width = 400;
img.Height = 300;
img.SetBgStyle("#F4F7FB", 2, "#336699");
img.SetDrawText(20, 12, "qvImage 图像处理组件", 14, "Arial", 1, "#336699", "Transparence", 0);
var values = [120, 180, 90, 210, 150];
var colours = ["#E15759", "#4E79A7", "#59A14F", "#F28E2B", "#B07AA1"];
img.SetDrawLine(40, 260, 380, 260, 1, "#333333");
img.SetDrawLine(40, 50, 40, 260, 1, "#333333");
for (var i = 0; i < values.length; i++) {
    var left = 60 + i * 62;
    img.SetDrawRectangle(left, 260 - values[i], left + 40, 260, colours[i], 1, "#333333");
    img.SetDrawText(left + 8, 262, "Q" + (i + 1), 9, "Arial", 0, "#333333", "", 0);
}
img.SetDrawEllipse(300, 60, 370, 110, "#FFFFFF", 2, "#E15759");
img.SetDrawText(20, 240, "rising", 10, "Arial", 2, "#59A14F", "Transparence", 30);
img.SaveBmpToPage();
img.Close();
%>
