<%@ LANGUAGE="JScript" %>
<%
// Draws a picture and sends it as the response.
var img = Server.CreateObject("qvImage.qvImageObject");
img.CreateObject();
img.Width = 400;
img.Height = 300;
img.SaveBmpToPage();
img.Close();
%>
